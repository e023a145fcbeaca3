// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/StationTracker.h"

#include <QMetaObject>

#include <mutex>

#include "console/tracking/ConnectionText.h"

namespace condora::console {

namespace {

// How often writes the records refused are tried again.
constexpr int kRetryMs = 2000;

}  // namespace

// The reading of one station, shared with the jobs on the reading thread,
// which may still run once the tracker is gone.
struct StationTracker::Reading {
  explicit Reading(const QString& name) : state(name) {}
  StationReading state;
  std::mutex mutex;
  StationTracker* owner = nullptr;  // cleared by the tracker as it goes
  bool told = false;                // the owner was told of a change and has not asked yet
};

StationTracker::StationTracker(Platform& platform, Records& records, StationEntry entry,
                               std::unique_ptr<LinkSocket> socket, WallClock wallClock)
    : platform_(platform),
      records_(records),
      entry_(std::move(entry)),
      wallClock_(std::move(wallClock)),
      connection_(platform, std::move(socket)),
      deadline_(platform.CreateTimer()),
      retry_(platform.CreateTimer()),
      reading_(std::make_shared<Reading>(entry_.name)),
      progress_(entry_.name),
      viewTimer_(platform.CreateTimer()) {
  reading_->owner = this;
  if (records_.writer().threaded()) {
    thread_ = ReadingThread::Shared();
  }
  connection_.onStateChanged = [this] { StateChanged(); };
  connection_.onReceived = [this](const QByteArray& bytes) { Received(bytes); };
  connection_.onSent = [this](Command command) { Sent(command); };
  deadline_->SetHandler([this] {
    deadline_->Stop();
    const std::int64_t mono = MonoMs();
    const std::int64_t wall = wallClock_();
    Post([mono, wall](StationReading& r) { r.Advance(mono, wall); });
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
  viewTimer_->SetHandler([this] {
    viewTimer_->Stop();
    AskView();
  });
  connect(&records_.writer(), &RecordsWriter::settled, this, [this] {
    ReadSettled();
    // The session's runs are all in the records now: what is read from them
    // there (flags, ranks) may be read again.
    if (runsTicket_ != 0 && records_.writer().Stored(runsTicket_)) {
      runsTicket_ = 0;
      emit changed();
    }
  });

  if (std::optional<Session> open = records_.OpenSessionOnStation(entry_.name)) {
    QString error;
    SessionDerivation runs;
    const bool owned = records_.Owns(*open);
    if (!owned) {
      // Another console's session: followed from the raw log, never stored.
      runs = DeriveSession(records_, *open, records_.RawLogOfSession(open->id));
    } else if (std::optional<SessionDerivation> rebuilt =
                   records_.RebuildSession(open->id, &error)) {
      runs = std::move(*rebuilt);
    }
    session_ = open;
    candidate_ = records_.FindCandidate(open->candidateId);
    // Shown at once: the windows open with it.
    shown_ = runs;
    shown_.TakeChanged();
    interpretation_ = shown_.Interpret();
    shownSession_ = open->id;
    Post([id = open->id, owned, runs = std::move(runs)](StationReading& r) mutable {
      r.TakeUp(id, owned, std::move(runs), false);
    });
  }
  connection_.Start(entry_.host, entry_.port);
}

StationTracker::~StationTracker() {
  std::lock_guard lock(reading_->mutex);
  reading_->owner = nullptr;
}

const SessionDerivation& StationTracker::derivation() const {
  static const SessionDerivation kNone;
  return session_ && shownSession_ == session_->id ? shown_ : kNone;
}

void StationTracker::Post(std::function<void(StationReading&)> step) {
  if (!thread_) {
    step(reading_->state);
    if (reading_->state.dirty()) {
      Show(reading_->state.TakeView());
    }
    return;
  }
  thread_->Post([reading = reading_, step = std::move(step)] {
    step(reading->state);
    if (!reading->state.dirty()) {
      return;
    }
    std::lock_guard lock(reading->mutex);
    if (reading->owner != nullptr && !reading->told) {
      reading->told = true;
      QMetaObject::invokeMethod(
          reading->owner, [owner = reading->owner] { owner->ViewReady(); }, Qt::QueuedConnection);
    }
  });
}

void StationTracker::ViewReady() {
  if (viewAsked_ || viewTimer_->IsActive()) {
    return;
  }
  // At most one view every kViewMs: what changed meanwhile is merged into
  // the next.
  const std::int64_t waitUs =
      lastViewUs_ + std::int64_t{kViewMs} * 1000 - platform_.clock().NowMicros();
  if (waitUs <= 0) {
    AskView();
  } else {
    viewTimer_->SetInterval(int((waitUs + 999) / 1000));
    viewTimer_->Start();
  }
}

void StationTracker::AskView() {
  if (!thread_) {
    return;
  }
  viewAsked_ = true;
  thread_->Post([reading = reading_] {
    std::lock_guard lock(reading->mutex);
    reading->told = false;
    if (reading->owner == nullptr) {
      return;
    }
    auto view = std::make_shared<StationReading::View>(reading->state.TakeView());
    QMetaObject::invokeMethod(
        reading->owner, [owner = reading->owner, view] { owner->Show(std::move(*view)); },
        Qt::QueuedConnection);
  });
}

void StationTracker::Show(StationReading::View view) {
  viewAsked_ = false;
  lastViewUs_ = platform_.clock().NowMicros();
  progress_ = std::move(view.progress);
  if (view.whole) {
    shown_ = std::move(*view.whole);
    shownEpoch_ = view.epoch;
  } else if (view.epoch == shownEpoch_) {
    shown_.ApplyChanges(std::move(view.changes));
  }
  shownSession_ = view.sessionId;
  interpretation_ = std::move(view.interpretation);
  noSound_ = view.noSound;
  unreadable_ = view.unreadable;
  if (view.lastMessageAtMs > 0) {
    lastMessageAt_ = QDateTime::fromMSecsSinceEpoch(view.lastMessageAtMs, Qt::UTC);
  }
  if (!view.toSave.empty()) {
    runsTicket_ = records_.writer().SaveRuns(std::move(view.toSave));
    if (records_.writer().Stored(runsTicket_)) {
      runsTicket_ = 0;
    }
  }
  Written();
  ArmDeadline();
  emit changed();
}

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

QString StationTracker::ProgressText() const { return progress_.Text(); }

bool StationTracker::FiguresCurrent() const {
  return connection_.state() == StationConnection::State::kConnected &&
         progress_.FiguresCurrent(MonoMs());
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
  if (const std::optional<QString> late = progress_.Warning(MonoMs())) {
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
  RawEntry raw = Entry(RawEntry::Direction::kSent, WordOf(command));
  // Words the link dropped when it was lost come before it.
  while (!sending_.empty() && sending_.front().first != command) {
    sending_.pop_front();
  }
  if (!sending_.empty()) {
    raw.note = sending_.front().second;
    sending_.pop_front();
  }
  unread_.push_back({records_.writer().AppendRaw(raw), raw});
  ReadSettled();
}

void StationTracker::ReadSettled() {
  const RecordsWriter& writer = records_.writer();
  if (readingPaused_ && writer.waitingBytes() < RecordsWriter::kCeilingBytes / 2) {
    readingPaused_ = false;
    connection_.SetReading(true);
  }
  // The records' trouble is shown as it comes and goes.
  if (const QString error = writer.lastError(); error != writerError_ || !error.isEmpty()) {
    writerError_ = error;
    emit changed();
  }
  if (unread_.empty() || !writer.Settled(unread_.front().ticket)) {
    return;
  }
  std::vector<Unread> settled;
  while (!unread_.empty() && writer.Settled(unread_.front().ticket)) {
    settled.push_back(std::move(unread_.front()));
    unread_.pop_front();
    if (onArrived && settled.back().kind == Unread::Kind::kBytes &&
        settled.back().raw.direction == RawEntry::Direction::kReceived) {
      onArrived(settled.back().raw.bytes);
    }
  }
  const std::int64_t mono = MonoMs();
  const std::int64_t wall = wallClock_();
  Post([settled = std::move(settled), mono, wall](StationReading& r) {
    for (const Unread& next : settled) {
      switch (next.kind) {
        case Unread::Kind::kBytes:
          r.Read(next.raw, mono);
          break;
        case Unread::Kind::kConnected:
          r.Connected(mono);
          break;
        case Unread::Kind::kLost:
          r.Lost(mono, wall);
          break;
      }
    }
  });
  Written();
}

void StationTracker::StateChanged() {
  const bool connected = connection_.state() == StationConnection::State::kConnected;
  if (connected && !wasConnected_) {
    // The station may have restarted, or be another program on its address:
    // what the console knows of it is asked again on every connection.
    Send(Command::kStationState);
  }
  if (connected != wasConnected_) {
    const Unread::Kind kind = connected ? Unread::Kind::kConnected : Unread::Kind::kLost;
    if (!unread_.empty()) {
      unread_.push_back({unread_.back().ticket, RawEntry(), kind});
    } else {
      const std::int64_t mono = MonoMs();
      const std::int64_t wall = wallClock_();
      Post([connected, mono, wall](StationReading& r) {
        if (connected) {
          r.Connected(mono);
        } else {
          r.Lost(mono, wall);
        }
      });
    }
  }
  wasConnected_ = connected;
  ArmDeadline();
  emit changed();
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
  std::optional<std::int64_t> next = progress_.NextDeadlineMs(now);
  // A trial run of the session ends when its reports stop.
  if (session_) {
    if (std::optional<int> latest = derivation().Latest()) {
      const TestRun& run = derivation().runs()[size_t(*latest)];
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

bool StationTracker::Send(Command command) { return SendAgain(command, QString()); }

bool StationTracker::SendAgain(Command command, const QString& note) {
  if (!connection_.Send(command)) {
    return false;
  }
  sending_.emplace_back(command, note);
  return true;
}

std::optional<TestId> StationTracker::RunUnderWay() const {
  const SessionDerivation& seen = progress_.derivation();
  for (auto run = seen.runs().rbegin(); run != seen.runs().rend(); ++run) {
    if (run->state == RunState::kRunning) {
      return run->test;
    }
  }
  return std::nullopt;
}

bool StationTracker::InterruptRun() {
  const std::optional<TestId> test = RunUnderWay();
  if (!test) {
    return true;
  }
  for (Command command : InterruptWords(*test)) {
    if (!Send(command)) {
      return false;
    }
  }
  return true;
}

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
             : connection_.unrecognised()
                 ? QStringLiteral(
                       "Poste non reconnu (clé de la liaison) : le poste %1 ne prouve pas qu’il "
                       "détient la clé du centre, aucune séance ne peut y être ouverte.")
                       .arg(entry_.name)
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
        // The candidate registered for this session is the examiner's doing.
        records.SetJournalActor({stored->session.examiner, stored->session.owner, {}});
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
  shown_ = SessionDerivation();
  shownSession_ = session.id;
  interpretation_ = Interpretation();
  // Taken up in its place among the station's bytes: what was stored before
  // it is no part of it.
  Post([id = session.id, owned = records_.Owns(session)](StationReading& r) {
    r.TakeUp(id, owned, SessionDerivation(), true);
  });
  // The station forgets the previous candidate's results and trace. Sent
  // once the session is stored, so the word is in its raw log.
  Send(Command::kNewCandidate);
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
      [this, id, at, done = std::move(done)](bool ok, const QString& error) {
        closing_ = false;
        // The bytes stored before the close belong to the session's runs.
        ReadSettled();
        if (ok && session_ && session_->id == id) {
          session_.reset();
          candidate_.reset();
          shown_ = SessionDerivation();
          shownSession_ = 0;
          interpretation_ = Interpretation();
          // The records interrupted what was under way; the rows of the
          // bytes read just now are stored so too.
          Post([atMs = at.toMSecsSinceEpoch()](StationReading& r) {
            r.InterruptRunning(atMs);
            r.TakeUp(0, false, SessionDerivation(), false);
          });
        }
        emit changed();
        done(ok, error);
      },
      kept);
}

}  // namespace condora::console
