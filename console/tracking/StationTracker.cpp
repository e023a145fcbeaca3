// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/StationTracker.h"

#include "console/tracking/ConnectionText.h"

namespace condora::console {

namespace {

// How often writes the records refused are tried again.
constexpr int kRetryMs = 2000;

}  // namespace

StationTracker::StationTracker(Platform& platform, Records& records, StationEntry entry,
                               std::unique_ptr<LinkSocket> socket, WallClock wallClock)
    : platform_(platform),
      records_(records),
      entry_(std::move(entry)),
      wallClock_(std::move(wallClock)),
      connection_(platform, std::move(socket)),
      progress_(std::make_unique<StationProgress>(entry_.name)),
      deadline_(platform.CreateTimer()),
      retry_(platform.CreateTimer()) {
  connection_.onStateChanged = [this] { StateChanged(); };
  connection_.onReceived = [this](const QByteArray& bytes) { Received(bytes); };
  connection_.onSent = [this](Command command) { Sent(command); };
  deadline_->SetHandler([this] {
    deadline_->Stop();
    progress_->Advance(MonoMs());
    derivation_.CloseSilentTrials(wallClock_());
    StoreChangedRuns();
    ArmDeadline();
    emit changed();
  });
  retry_->SetInterval(kRetryMs);
  retry_->SetHandler([this] {
    if (records_.writer().Retry()) {
      retry_->Stop();
    }
    emit changed();
  });
  connect(&records_.writer(), &RecordsWriter::settled, this, [this] { ReadSettled(); });

  if (std::optional<Session> open = records_.OpenSessionOnStation(entry_.name)) {
    QString error;
    if (!records_.Owns(*open)) {
      // Another console's session: followed from the raw log, never stored.
      derivation_ = DeriveFromRawLog(records_.RawLogOfSession(open->id));
      derivation_.TakeChanged();
    } else if (std::optional<SessionDerivation> rebuilt =
                   records_.RebuildSession(open->id, &error)) {
      derivation_ = std::move(*rebuilt);
      derivation_.TakeChanged();
    }
    session_ = open;
    candidate_ = records_.FindCandidate(open->candidateId);
  }
  connection_.Start(entry_.host, entry_.port);
}

StationTracker::~StationTracker() = default;

std::int64_t StationTracker::MonoMs() const { return platform_.clock().NowMicros() / 1000; }

void StationTracker::SetEntry(StationEntry entry) {
  const bool moved = entry.host != entry_.host || entry.port != entry_.port;
  entry_ = std::move(entry);
  if (moved) {
    connection_.Start(entry_.host, entry_.port);
  }
  emit changed();
}

QString StationTracker::ConnectionText() const { return console::ConnectionText(connection_); }

QString StationTracker::ProgressText() const { return progress_->Text(); }

bool StationTracker::FiguresCurrent() const {
  return connection_.state() == StationConnection::State::kConnected &&
         progress_->FiguresCurrent(MonoMs());
}

QString StationTracker::WarningText() const {
  QStringList parts;
  if (FollowsOnly()) {
    parts << QStringLiteral(
        "Séance ouverte par une autre console : suivie ici en lecture seule, ses résultats sont "
        "enregistrés par la console qui l'a ouverte.");
  }
  if (opening_) {
    parts << QStringLiteral("Ouverture de la séance : enregistrement en cours…");
  }
  if (closing_) {
    parts << QStringLiteral("Clôture de la séance : enregistrement en cours…");
  }
  if (const std::optional<QString> late = progress_->Warning(MonoMs())) {
    parts << *late;
  }
  const RecordsWriter& writer = records_.writer();
  if (!writer.notice().isEmpty()) {
    parts << writer.notice();
  }
  if (!writer.lastError().isEmpty()) {
    parts << QStringLiteral(
                 "Les dossiers %1 ne peuvent pas être atteints ou refusent l’écriture (%2). %3 "
                 "écriture(s) en attente, gardée(s) en mémoire dans l'ordre ; l'enregistrement "
                 "est réessayé toutes les %4 s.")
                 .arg(records_.target().Describe(), writer.lastError())
                 .arg(writer.waiting())
                 .arg(kRetryMs / 1000);
  }
  if (noSound_) {
    parts << QStringLiteral(
        "Le poste n'a pas de sortie audio : le candidat n'entendra pas le klaxon du "
        "chronoscope, et chaque stimulus sonore compterait comme une omission.");
  }
  if (unreadable_ > 0) {
    parts << QStringLiteral(
                 "Le poste a envoyé %1 octet(s) illisible(s), ignoré(s) ; ils sont conservés "
                 "dans le journal brut.")
                 .arg(unreadable_);
  }
  return parts.join(u'\n');
}

QString StationTracker::SessionText() const {
  if (!session_) {
    return QString();
  }
  if (!candidate_) {
    return QStringLiteral("séance n° %1").arg(session_->id);
  }
  return candidate_->surname.toUpper() + u' ' + candidate_->firstName;
}

RawEntry StationTracker::Entry(RawEntry::Direction direction, const QByteArray& bytes) const {
  RawEntry e;
  e.stationName = entry_.name;
  e.stationAddress = entry_.host + u':' + QString::number(entry_.port);
  // Once its close is asked, the session takes no more bytes.
  e.sessionId = session_ && !closing_ ? session_->id : 0;
  e.direction = direction;
  e.atMs = wallClock_();
  e.bytes = bytes;
  return e;
}

void StationTracker::Received(const QByteArray& bytes) {
  // Stored first: the bytes are read, and shown, once they are in the raw
  // log (or, when the records refuse them, kept in memory in order).
  const RawEntry raw = Entry(RawEntry::Direction::kReceived, bytes);
  unread_.push_back({records_.writer().AppendRaw(raw), raw});
  if (records_.writer().waitingBytes() > RecordsWriter::kCeilingBytes) {
    readingPaused_ = true;
    connection_.SetReading(false);
  }
  ReadSettled();
}

void StationTracker::Sent(Command command) {
  const RawEntry raw = Entry(RawEntry::Direction::kSent, WordOf(command));
  unread_.push_back({records_.writer().AppendRaw(raw), raw});
  ReadSettled();
}

void StationTracker::ReadSettled() {
  const RecordsWriter& writer = records_.writer();
  if (readingPaused_ && writer.waitingBytes() < RecordsWriter::kCeilingBytes / 2) {
    readingPaused_ = false;
    connection_.SetReading(true);
  }
  if (unread_.empty() || !writer.Settled(unread_.front().ticket)) {
    return;
  }
  while (!unread_.empty() && writer.Settled(unread_.front().ticket)) {
    Unread next = std::move(unread_.front());
    unread_.pop_front();
    switch (next.kind) {
      case Unread::Kind::kBytes:
        if (onArrived && next.raw.direction == RawEntry::Direction::kReceived) {
          onArrived(next.raw.bytes);
        }
        Read(next.raw);
        break;
      case Unread::Kind::kConnected:
        ConnectionMade();
        break;
      case Unread::Kind::kLost:
        ConnectionLost();
        break;
    }
  }
  StoreChangedRuns();
  Written();
  ArmDeadline();
  emit changed();
}

void StationTracker::Read(const RawEntry& raw) {
  // Only what was stored under the session open now is part of its runs.
  const bool inSession = session_ && raw.sessionId == session_->id;
  if (raw.direction == RawEntry::Direction::kSent) {
    progress_->OnCommandSent(raw.bytes, MonoMs());
    if (inSession) {
      derivation_.OnCommand(raw.bytes, raw.atMs);
    }
    return;
  }
  lastMessageAt_ = QDateTime::fromMSecsSinceEpoch(raw.atMs, Qt::UTC);
  reader_.Feed(raw.bytes, raw.atMs);
  const std::int64_t mono = MonoMs();
  for (const LinkMessage& message : reader_.Take()) {
    if (message.id == MessageKind::kNoSound) {
      noSound_ = true;
    }
    progress_->OnMessage(message, mono);
    if (inSession && !Foreign(message)) {
      derivation_.OnMessage(message, raw.atMs);
    }
  }
  unreadable_ += reader_.TakeUnreadable().size();
}

bool StationTracker::Foreign(const LinkMessage& message) {
  const std::optional<TestId> test = TestOfMessage(message.id);
  if (!test) {
    return false;
  }
  const auto it = foreign_.find(*test);
  if (it == foreign_.end()) {
    return false;
  }
  // Still the run that was under way at the opening (progress_ has read the
  // message already): not the candidate's.
  if (progress_->derivation().LatestOf(*test) == it->second) {
    return true;
  }
  foreign_.erase(it);
  return false;
}

void StationTracker::StateChanged() {
  const bool connected = connection_.state() == StationConnection::State::kConnected;
  if (connected != wasConnected_) {
    const Unread::Kind kind = connected ? Unread::Kind::kConnected : Unread::Kind::kLost;
    if (!unread_.empty()) {
      unread_.push_back({unread_.back().ticket, RawEntry(), kind});
    } else if (connected) {
      ConnectionMade();
    } else {
      ConnectionLost();
    }
  }
  wasConnected_ = connected;
  ArmDeadline();
  emit changed();
}

void StationTracker::ConnectionMade() { progress_->OnConnected(MonoMs()); }

void StationTracker::ConnectionLost() {
  progress_->OnDisconnected(MonoMs());
  // Whatever was under way on the station cannot come any more: the run
  // is marked interrupted now, not left waiting for messages.
  if (session_) {
    derivation_.InterruptRunning(wallClock_());
    StoreChangedRuns();
  }
  // A station that comes back may have its sound again; it says so anew.
  noSound_ = false;
  // A message cut by the loss can never complete.
  reader_.Finish();
  unreadable_ += reader_.TakeUnreadable().size();
  reader_ = MessageReader();
}

void StationTracker::StoreChangedRuns() {
  const std::vector<int> changedRuns = derivation_.TakeChanged();
  // The derived rows of another console's session are that console's to
  // write: two consoles writing them would overwrite each other's runs.
  if (!session_ || !records_.Owns(*session_)) {
    return;
  }
  for (int index : changedRuns) {
    records_.writer().SaveRun(session_->id, index + 1, derivation_.runs()[size_t(index)]);
  }
}

void StationTracker::Written() {
  // The worker tries refused writes again on its own; without one, this
  // timer does.
  if (!records_.writer().threaded() && records_.writer().waiting() > 0 && !retry_->IsActive()) {
    retry_->Start();
  }
}

void StationTracker::ArmDeadline() {
  deadline_->Stop();
  const std::int64_t now = MonoMs();
  std::optional<std::int64_t> next = progress_->NextDeadlineMs(now);
  // A trial run of the session ends when its reports stop.
  if (session_) {
    if (std::optional<int> latest = derivation_.Latest()) {
      const TestRun& run = derivation_.runs()[size_t(*latest)];
      if (run.state == RunState::kRunning && run.coordination.trial) {
        const std::int64_t silentAt = run.lastMessageMs > 0
                                          ? run.lastMessageMs + SessionDerivation::kTrialSilenceMs
                                          : SessionDerivation::TrialDeadline(run);
        const std::int64_t wallLeft =
            std::min(silentAt, SessionDerivation::TrialDeadline(run)) - wallClock_() + 1;
        const std::int64_t at = now + std::max<std::int64_t>(wallLeft, 1);
        next = next ? std::min(*next, at) : at;
      }
    }
  }
  if (next) {
    deadline_->SetInterval(int(std::clamp<std::int64_t>(*next - now, 1, 60000)));
    deadline_->Start();
  }
}

bool StationTracker::Send(Command command) { return connection_.Send(command); }

bool StationTracker::CanOpenSession(QString* error) const {
  if (session_) {
    *error = QStringLiteral("Une séance est déjà ouverte sur ce poste.");
    return false;
  }
  if (opening_) {
    *error = QStringLiteral("Une séance est en cours d’ouverture sur ce poste.");
    return false;
  }
  // Only on a station this console holds: elsewhere its tests would be
  // started and heard by another console.
  if (connection_.state() != StationConnection::State::kConnected) {
    *error = connection_.busy()
                 ? QStringLiteral(
                       "Poste occupé par une autre console : aucune séance ne peut y "
                       "être ouverte tant qu’elle reste connectée.")
                 : QStringLiteral(
                       "Le poste %1 n’est pas connecté : la séance ne peut être "
                       "ouverte qu’une fois la connexion établie.")
                       .arg(entry_.name);
    return false;
  }
  return true;
}

bool StationTracker::OpenSession(const Candidate& candidate, const QString& examiner,
                                 const QString& centreName, const QString& centreAddress,
                                 QString* error, Done done) {
  if (!CanOpenSession(error)) {
    return false;
  }
  Session s;
  s.candidateId = candidate.id;
  s.examiner = examiner;
  s.stationName = entry_.name;
  s.stationHost = entry_.host;
  s.stationPort = entry_.port;
  // An empty text is stored as one, not as a missing value.
  s.centreName = centreName.isNull() ? QStringLiteral("") : centreName;
  s.centreAddress = centreAddress.isNull() ? QStringLiteral("") : centreAddress;
  s.remarks = QStringLiteral("");
  s.openedAt = QDateTime::fromMSecsSinceEpoch(wallClock_(), Qt::UTC);
  s.owner = records_.consoleId();
  // What the writer's thread stores, read here once it is done.
  struct Stored {
    Session session;
    Candidate candidate;
  };
  auto stored = std::make_shared<Stored>(Stored{s, candidate});
  opening_ = true;
  emit changed();
  records_.writer().Perform(
      [stored](Records& records, QString* why) {
        Candidate& c = stored->candidate;
        if (c.id == 0) {
          const std::optional<qint64> id = records.AddCandidate(c, why);
          if (!id) {
            return false;
          }
          c.id = *id;
        } else if (std::optional<Candidate> found = records.FindCandidate(c.id)) {
          c = *found;
        }
        stored->session.candidateId = c.id;
        const std::optional<qint64> id = records.OpenSession(stored->session, why);
        if (!id) {
          return false;
        }
        stored->session.id = *id;
        return true;
      },
      this,
      [this, stored, done = std::move(done)](bool ok, const QString& why) {
        opening_ = false;
        if (ok) {
          Opened(stored->session, stored->candidate);
        }
        emit changed();
        if (done) {
          done(ok, why);
        }
      });
  return true;
}

void StationTracker::Opened(const Session& session, const Candidate& candidate) {
  session_ = session;
  candidate_ = candidate;
  derivation_ = SessionDerivation();
  foreign_.clear();
  const SessionDerivation& seen = progress_->derivation();
  for (TestId test : kAllTests) {
    const std::optional<int> latest = seen.LatestOf(test);
    if (latest && seen.runs()[size_t(*latest)].state == RunState::kRunning) {
      foreign_[test] = *latest;
    }
  }
  // The station forgets the previous candidate's results and trace. Sent
  // once the session is stored, so the word is in its raw log.
  connection_.Send(Command::kNewCandidate);
}

void StationTracker::CloseSession(Done done) {
  if (!session_) {
    done(true, QString());
    return;
  }
  if (closing_) {
    done(false, QStringLiteral("La clôture de cette séance est déjà en cours d’enregistrement."));
    return;
  }
  closing_ = true;
  emit changed();
  const qint64 id = session_->id;
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(wallClock_(), Qt::UTC);
  // Asked and confirmed by the examiner: when the console ends before it
  // is stored, the recovery file keeps it.
  RecordWrite kept;
  kept.kind = RecordWrite::Kind::kClose;
  kept.sessionId = id;
  kept.atMs = at.toMSecsSinceEpoch();
  records_.writer().Perform(
      [id, at](Records& records, QString* error) { return records.CloseSession(id, at, error); },
      this,
      [this, id, done = std::move(done)](bool ok, const QString& error) {
        closing_ = false;
        // The bytes stored before the close belong to the session's runs.
        ReadSettled();
        if (ok && session_ && session_->id == id) {
          session_.reset();
          candidate_.reset();
          derivation_ = SessionDerivation();
          foreign_.clear();
        }
        emit changed();
        done(ok, error);
      },
      kept);
}

}  // namespace condora::console
