// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/StationTracker.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <future>

#include "console/connection/ScriptedLinkSocket.h"
#include "console/connection/TcpLinkSocket.h"
#include "console/norms/Validity.h"
#include "console/tracking/SessionView.h"
#include "link/Messages.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/LinkRecordings.h"
#include "testsupport/Pump.h"

namespace condora::console {
namespace {

Candidate Marie() {
  Candidate c;
  c.surname = QStringLiteral("Dupont");
  c.firstName = QStringLiteral("Marie");
  c.birthDate = QDate(1990, 5, 3);
  c.fileNumber = QStringLiteral("2024-117");
  c.categories = Categories::kBoth;
  c.createdAt = QDateTime::currentDateTimeUtc();
  return c;
}

class StationTrackerTest : public ::testing::Test {
 protected:
  // Closes the tracker's session and waits for the records' answer; whether
  // it is closed, with the reason when not.
  static bool Close(StationTracker& tracker, QString* error) {
    std::optional<bool> closed;
    tracker.CloseSession([&](bool ok, const QString& why) {
      closed = ok;
      *error = why;
    });
    testsupport::PumpUntil([&] { return closed.has_value(); }, 10000);
    return closed.value_or(false);
  }

  void SetUp() override {
    QString error;
    records_ = Records::Open(
        DatabaseTarget::Sqlite(dir_.filePath(QStringLiteral("records.sqlite"))), &error);
    ASSERT_TRUE(records_) << error.toStdString();
    std::optional<qint64> id = records_->AddCandidate(Marie(), &error);
    ASSERT_TRUE(id) << error.toStdString();
    candidate_ = Marie();
    candidate_.id = *id;
  }

  // A tracker on a scripted socket, connected.
  std::unique_ptr<StationTracker> Track(const QString& name = QStringLiteral("Poste 1")) {
    auto socket = std::make_unique<ScriptedLinkSocket>(platform_);
    socket_ = socket.get();
    auto tracker = std::make_unique<StationTracker>(
        platform_, *records_, StationEntry{name, QStringLiteral("127.0.0.1")}, std::move(socket),
        [this] { return wallMs_ + platform_.NowMicros() / 1000; });
    socket_->Accept();
    // Held, and its question of what the station can do gone.
    platform_.Advance(StationConnection::kHoldConfirmMs + StationConnection::kCommandGapMs);
    return tracker;
  }

  // Plays a recording on a session opened for the candidate: its words sent
  // through the console's own Send, its reads delivered by the station, each
  // at its recorded time after the one before (a word waits its turn behind
  // the one sent before it, and what the station sent after it waits too).
  qint64 PlayInSession(StationTracker& tracker, const std::vector<RawEntry>& entries) {
    QString error;
    EXPECT_TRUE(
        tracker.OpenSession(candidate_, QStringLiteral("M. Martin"), QString(), QString(), &error))
        << error.toStdString();
    platform_.Advance(StationConnection::kCommandGapMs);
    std::int64_t previous = entries.empty() ? 0 : entries.front().atMs;
    for (const RawEntry& e : entries) {
      platform_.Advance(int(e.atMs - previous));
      previous = e.atMs;
      if (e.direction == RawEntry::Direction::kSent) {
        EXPECT_TRUE(tracker.Send(*MatchCommand(e.bytes)));
        platform_.Advance(StationConnection::kCommandGapMs);
      } else {
        socket_->Deliver(e.bytes);
      }
    }
    return tracker.session()->id;
  }

  // The flags stored for each run of the session, in order.
  std::vector<std::string> StoredFlags(qint64 session) const {
    std::vector<std::string> out;
    for (const StoredRun& r : records_->RunsOfSession(session)) {
      out.push_back(ValidityFlagsText(r.flags).toStdString());
    }
    return out;
  }

  // Two stations, the records' writer on its own thread: the first with a
  // session open (once the writer has stored it), the other with none.
  struct Pair {
    std::unique_ptr<StationTracker> flooding;
    std::unique_ptr<StationTracker> quiet;
    ScriptedLinkSocket* flood = nullptr;
    ScriptedLinkSocket* other = nullptr;
  };
  void TrackPairWithWriterThread(Pair* pair) {
    QString error;
    ASSERT_TRUE(records_->writer().Start(platform_, &error)) << error.toStdString();
    pair->flooding = Track();
    pair->flood = socket_;
    pair->quiet = Track(QStringLiteral("Poste 2"));
    pair->other = socket_;
    ASSERT_TRUE(pair->flooding->OpenSession(candidate_, QStringLiteral("M. Martin"), QString(),
                                            QString(), &error))
        << error.toStdString();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return pair->flooding->HasOpenSession(); }, 10000));
  }

  // Runs the event loop until `done()` holds, the simulated clock moving on
  // by a view's interval each round: with the records' writer on its own
  // thread, the reading's views come at most that often.
  template <typename Predicate>
  bool PumpViews(Predicate done, int limitMs = 20000) {
    return testsupport::PumpUntil(
        [&] {
          if (done()) {
            return true;
          }
          platform_.Advance(StationTracker::kViewMs);
          return false;
        },
        limitMs);
  }

  QTemporaryDir dir_;
  SimulatedPlatform platform_;
  std::unique_ptr<Records> records_;
  Candidate candidate_;
  ScriptedLinkSocket* socket_ = nullptr;
  std::int64_t wallMs_ = 1'766'300'000'000;
};

// The bytes reach the raw log as they came, split and joined as the network
// made them, and the session's run is derived from them.
TEST_F(StationTrackerTest, StoresEveryChunkAsItCameThenDerivesTheRun) {
  auto tracker = Track();
  QString error;
  ASSERT_TRUE(
      tracker->OpenSession(candidate_, QStringLiteral("M. Martin"), QString(), QString(), &error))
      << error.toStdString();
  const qint64 session = tracker->session()->id;
  platform_.Advance(StationConnection::kCommandGapMs);  // the new candidate's word has gone
  ASSERT_TRUE(tracker->Send(Command::kGoChronoscope1));
  const std::vector<QByteArray> chunks{"chrononext;1/17;Voy", "ant;chronoscope1;0.00;0.00;0;0;0;",
                                       "chrononext;2/17;Son;"};
  for (const QByteArray& c : chunks) {
    platform_.Advance(10);
    socket_->Deliver(c);
  }
  const std::vector<RawEntry> log = records_->RawLogOfSession(session);
  ASSERT_EQ(log.size(), 5u) << records_->lastError().toStdString();
  EXPECT_EQ(log[0].direction, RawEntry::Direction::kSent);
  EXPECT_EQ(log[0].bytes, QByteArray("nouveaucandidat"));
  EXPECT_EQ(log[1].direction, RawEntry::Direction::kSent);
  EXPECT_EQ(log[1].bytes, QByteArray("gochronoscope1"));
  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(log[i + 2].bytes, chunks[i]);
    EXPECT_EQ(log[i + 2].stationName, QStringLiteral("Poste 1"));
    EXPECT_EQ(log[i + 2].sessionId, session);
  }
  EXPECT_LT(log[2].atMs, log[4].atMs);
  EXPECT_EQ(tracker->ProgressText(), QStringLiteral("Chronoscope : stimulus 2/17"));
  ASSERT_EQ(tracker->derivation().runs().size(), 1u);
  EXPECT_EQ(records_->RunsOfSession(session).size(), 1u);
  EXPECT_EQ(tracker->lastMessageAt().toMSecsSinceEpoch(), log[4].atMs);
}

// With the records' writer on its own thread, a chunk is read and shown only
// once it is in the raw log, and a station that floods does not hold back
// another station's bytes behind its own reading.
TEST_F(StationTrackerTest, WithTheWriterThreadAChunkIsShownOnceStored) {
  Pair two;
  ASSERT_NO_FATAL_FAILURE(TrackPairWithWriterThread(&two));
  StationTracker* flooding = two.flooding.get();
  StationTracker* quiet = two.quiet.get();
  ScriptedLinkSocket* flood = two.flood;
  ScriptedLinkSocket* other = two.other;
  bool shownBeforeStored = false;
  QObject::connect(quiet, &StationTracker::changed, [&] {
    if (!quiet->lastMessageAt().isNull() &&
        records_->RawLogOfStation(QStringLiteral("Poste 2"), 0, wallMs_ * 2).empty()) {
      shownBeforeStored = true;
    }
  });
  QByteArray chunk;
  for (int i = 0; i < 20; ++i) chunk += VcmMessage(1, 0, 40);
  for (int i = 0; i < 500; ++i) flood->Deliver(chunk);
  other->Deliver("chrononext;3/17;Voyant;");
  ASSERT_TRUE(PumpViews([&] { return !quiet->lastMessageAt().isNull(); }));
  EXPECT_FALSE(shownBeforeStored);
  // The flood's runs are stored once read.
  ASSERT_TRUE(PumpViews([&] {
    return flooding->derivation().runs().size() == 500 * 20 && records_->writer().waiting() == 0;
  }));
  ASSERT_TRUE(records_->writer().Flush(20000));
  const std::vector<RawEntry> log = records_->RawLogOfSession(flooding->session()->id);
  EXPECT_EQ(std::count_if(
                log.begin(), log.end(),
                [](const RawEntry& e) { return e.direction == RawEntry::Direction::kReceived; }),
            500);
  const std::vector<StoredRun> runs = records_->RunsOfSession(flooding->session()->id);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().run.vcm.seconds, 40);
}

// Holds the reading thread until opened: whatever the window thread does
// meanwhile cannot have waited on a station's reading.
class ReadingGate {
 public:
  ReadingGate() {
    thread_->Post([opened = opened_.get_future().share()] { opened.wait(); });
  }
  ~ReadingGate() { Open(); }
  void Open() {
    if (!open_) {
      open_ = true;
      opened_.set_value();
    }
  }

 private:
  std::shared_ptr<ReadingThread> thread_ = ReadingThread::Shared();
  std::promise<void> opened_;
  bool open_ = false;
};

// Runs the event loop until the reading thread has done every job posted
// so far, and what those jobs told this thread has come.
bool DrainReading() {
  bool done = false;
  ReadingThread::Shared()->Post([&done] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&done] { done = true; }, Qt::QueuedConnection);
  });
  return testsupport::PumpUntil([&] { return done; }, 20000);
}

// A station that floods is read on the reading thread, never on the
// window's: with that thread held, the window thread still takes in and
// stores every chunk of the flood and another station's bytes. Once
// released, what the windows show is what the records hold.
TEST_F(StationTrackerTest, AFloodIsReadAwayFromTheWindowThreadAndShownAsStored) {
  Pair two;
  ASSERT_NO_FATAL_FAILURE(TrackPairWithWriterThread(&two));
  StationTracker* flooding = two.flooding.get();
  StationTracker* quiet = two.quiet.get();
  ScriptedLinkSocket* flood = two.flood;
  ScriptedLinkSocket* other = two.other;
  const qint64 session = flooding->session()->id;

  ReadingGate gate;
  constexpr int kChunks = 200;
  constexpr int kPerChunk = 50;
  QByteArray chunk;
  for (int i = 0; i < kPerChunk; ++i) chunk += VcmMessage(3, 1, 40 + i % 7);
  for (int i = 0; i < kChunks; ++i) flood->Deliver(chunk);
  other->Deliver(VoitureMessage(12.5, 30.25, 21.4, 1, 2, 3));
  const auto received = [&](const std::vector<RawEntry>& log) {
    return std::count_if(log.begin(), log.end(), [](const RawEntry& e) {
      return e.direction == RawEntry::Direction::kReceived;
    });
  };
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] {
        return received(records_->RawLogOfSession(session)) == kChunks &&
               !records_->RawLogOfStation(QStringLiteral("Poste 2"), 0, wallMs_ * 2).empty();
      },
      20000));
  // Stored, and not read yet: nothing of it is shown.
  EXPECT_TRUE(flooding->derivation().runs().empty());
  EXPECT_TRUE(quiet->lastMessageAt().isNull());

  gate.Open();
  ASSERT_TRUE(PumpViews([&] {
    return flooding->derivation().runs().size() == size_t(kChunks * kPerChunk) &&
           !quiet->lastMessageAt().isNull() && records_->writer().waiting() == 0;
  }));
  ASSERT_TRUE(records_->writer().Flush(20000));
  EXPECT_EQ(quiet->ProgressText(), QStringLiteral("Coordination : 1 s"));
  const std::vector<StoredRun> stored = records_->RunsOfSession(session);
  const SessionDerivation rebuilt = DeriveFromRawLog(records_->RawLogOfSession(session));
  const std::vector<TestRun>& shown = flooding->derivation().runs();
  ASSERT_EQ(stored.size(), shown.size());
  ASSERT_EQ(rebuilt.runs().size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stored[i].number, int(i) + 1);
    EXPECT_EQ(stored[i].run.state, shown[i].state);
    EXPECT_EQ(stored[i].run.vcm.seconds, shown[i].vcm.seconds);
    EXPECT_EQ(rebuilt.runs()[i].vcm.seconds, shown[i].vcm.seconds);
    EXPECT_EQ(shown[i].vcm.seconds, 40 + int(i % kPerChunk) % 7);
  }
  EXPECT_EQ(flooding->interpretation().levels, rebuilt.Interpret().levels);
  EXPECT_EQ(flooding->interpretation().verdicts, rebuilt.Interpret().verdicts);
}

// What the reading finds is shown at most every kViewMs of the platform's
// clock: a change read sooner waits for the next view, with everything read
// meanwhile.
TEST_F(StationTrackerTest, ViewsComeAtMostEveryIntervalWithAllReadMeanwhile) {
  QString error;
  ASSERT_TRUE(records_->writer().Start(platform_, &error)) << error.toStdString();
  auto tracker = Track();
  ASSERT_TRUE(PumpViews([&] { return tracker->progress().connected(); }));
  const QByteArray report = VoitureMessage(12.5, 30.25, 21.4, 1, 2, 3);
  socket_->Deliver(report);
  ASSERT_TRUE(PumpViews([&] { return !tracker->lastMessageAt().isNull(); }));
  EXPECT_EQ(tracker->ProgressText(), QStringLiteral("Coordination : 1 s"));

  // Two more reports, stored and read while the clock stands still.
  socket_->Deliver(VoitureMessage(12.5, 30.25, 21.4, 2, 2, 4));
  socket_->Deliver(VoitureMessage(12.5, 30.25, 21.4, 3, 2, 5));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return records_->writer().waiting() == 0; }, 20000));
  ASSERT_TRUE(records_->writer().Flush(20000));
  QCoreApplication::processEvents();
  ASSERT_TRUE(DrainReading());
  EXPECT_EQ(tracker->ProgressText(), QStringLiteral("Coordination : 1 s"));

  platform_.Advance(StationTracker::kViewMs);
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return tracker->ProgressText() == QStringLiteral("Coordination : 3 s"); }, 20000));
}

// A scored run started from the console that brings no message in time:
// the examiner is told, and what was on show is no longer current.
TEST_F(StationTrackerTest, WarnsWhenAStartedRunBringsNoMessageInTime) {
  auto tracker = Track();
  QString error;
  ASSERT_TRUE(
      tracker->OpenSession(candidate_, QStringLiteral("M. Martin"), QString(), QString(), &error))
      << error.toStdString();
  int changes = 0;
  QObject::connect(tracker.get(), &StationTracker::changed, [&] { ++changes; });
  platform_.Advance(StationConnection::kCommandGapMs);  // the new candidate's word has gone
  ASSERT_TRUE(tracker->Send(Command::kGoChronoscope1));
  platform_.Advance(500);
  EXPECT_TRUE(tracker->WarningText().isEmpty());
  const int before = changes;
  platform_.AdvanceMicros(*FirstMessageDueMs(Command::kGoChronoscope1) * 1000);
  EXPECT_GT(changes, before) << "the window must be told when the warning comes";
  EXPECT_TRUE(tracker->WarningText().contains(QStringLiteral("gochronoscope1")))
      << tracker->WarningText().toStdString();

  // Once the station's messages come, the warning goes.
  socket_->Deliver("chrononext;1/17;Voyant;");
  EXPECT_TRUE(tracker->WarningText().isEmpty());
  EXPECT_TRUE(tracker->FiguresCurrent());
  // The connection lost mid-run: the run is interrupted at once, stored so,
  // and its figures are never shown as current.
  socket_->Refuse();
  EXPECT_FALSE(tracker->FiguresCurrent());
  const SessionView view =
      BuildSessionView(*tracker->session(), tracker->candidate(), tracker->derivation(),
                       tracker->FiguresCurrent(), tracker->WarningText(), false);
  EXPECT_FALSE(view.tests[size_t(TestId::kChronoscope)].liveIsCurrent);
  EXPECT_TRUE(view.tests[size_t(TestId::kChronoscope)].live.endsWith(
      QStringLiteral("(interrompu : poste déconnecté ou séance close pendant le test, non noté)")))
      << view.tests[size_t(TestId::kChronoscope)].live.toStdString();
  EXPECT_EQ(tracker->ProgressText(),
            QStringLiteral("Poste déconnecté pendant le test : passation interrompue"));
  const std::vector<StoredRun> stored = records_->RunsOfSession(tracker->session()->id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].run.state, RunState::kInterrupted);
}

// What arrives while no session is open is kept in the raw log under no
// session; a run under way when a session opens stays nobody's to its end,
// and the next run started from the session is the candidate's.
TEST_F(StationTrackerTest, NothingIsAttributedToASessionThatWasNotOpenForIt) {
  auto tracker = Track();
  ASSERT_TRUE(tracker->Send(Command::kGoChronoscope1));
  socket_->Deliver("chrononext;1/17;Voyant;chrononext;1/17;Voyant;chronoscope1;0.00;0.00;0;0;0;");
  QString error;
  ASSERT_TRUE(
      tracker->OpenSession(candidate_, QStringLiteral("M. Martin"), QString(), QString(), &error))
      << error.toStdString();
  const qint64 session = tracker->session()->id;
  platform_.Advance(3000);
  socket_->Deliver("chrononext;2/17;Son;chronoscope1;312.00;0.00;0;0;0;");
  socket_->Deliver("chronoscope1;312.00;0.00;0;16;16;finishchrono1");
  EXPECT_TRUE(tracker->derivation().runs().empty());
  EXPECT_EQ(tracker->ProgressText(), QStringLiteral("Chronoscope terminé · fenêtre ouverte"));

  platform_.Advance(StationConnection::kCommandGapMs);
  ASSERT_TRUE(tracker->Send(Command::kGoChronoscope1));
  socket_->Deliver("chrononext;1/17;Voyant;");
  ASSERT_EQ(tracker->derivation().runs().size(), 1u);
  EXPECT_EQ(tracker->derivation().runs()[0].state, RunState::kRunning);
  // The session's raw log: its own words and what came once it was open.
  QByteArray received;
  for (const RawEntry& e : records_->RawLogOfSession(session)) {
    if (e.direction == RawEntry::Direction::kReceived) {
      received += e.bytes;
    }
  }
  EXPECT_FALSE(received.contains("chronoscope1;0.00"));
  EXPECT_TRUE(received.endsWith("chrononext;1/17;Voyant;"));
  // Rebuilt from the raw log, the session has the same one run: the end of
  // the run under way at its opening is still nobody's.
  QString error2;
  const std::optional<SessionDerivation> rebuilt = records_->RebuildSession(session, &error2);
  ASSERT_TRUE(rebuilt) << error2.toStdString();
  ASSERT_EQ(rebuilt->runs().size(), 1u);
  EXPECT_EQ(rebuilt->runs()[0].state, RunState::kRunning);
  EXPECT_FALSE(rebuilt->LatestComplete(TestId::kChronoscope));
}

// A console started again takes up the session left open on the station,
// with every run its raw log holds.
TEST_F(StationTrackerTest, TakesUpTheSessionLeftOpenFromItsRawLog) {
  qint64 session = 0;
  {
    auto tracker = Track();
    QString error;
    ASSERT_TRUE(tracker->OpenSession(candidate_, QStringLiteral("M. Martin"), QString(), QString(),
                                     &error));
    session = tracker->session()->id;
    socket_->Deliver("lahy;3;1.20;0.40;61.30;lahfin;");
  }
  auto again = Track();
  ASSERT_TRUE(again->HasOpenSession());
  EXPECT_EQ(again->session()->id, session);
  EXPECT_EQ(again->SessionText(), QStringLiteral("DUPONT Marie"));
  ASSERT_TRUE(again->derivation().LatestComplete(TestId::kLahy));
  const SessionView view = BuildSessionView(*again->session(), again->candidate(),
                                            again->derivation(), true, QString(), false);
  EXPECT_FALSE(view.tests[size_t(TestId::kLahy)].scores.isEmpty());
  EXPECT_FALSE(view.tests[size_t(TestId::kLahy)].verdict.isEmpty());
  QString error;
  ASSERT_TRUE(Close(*again, &error));
  EXPECT_FALSE(records_->FindSession(session)->open());
}

// A station that floods the console with random bytes and messages, over a
// real socket: nothing crashes, every byte is in the raw log, every whole
// message is read, and the examiner is told of the unreadable bytes.
TEST_F(StationTrackerTest, AFloodOfRandomBytesIsKeptAndSaidNothingLost) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* peer = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection,
                   [&] { peer = server.nextPendingConnection(); });
  StationTracker tracker(
      platform_, *records_,
      StationEntry{QStringLiteral("Bruyante"), QStringLiteral("127.0.0.1"), server.serverPort()},
      std::make_unique<TcpLinkSocket>(), [this] { return wallMs_; });
  ASSERT_TRUE(testsupport::PumpUntil([&] {
    platform_.Advance(50);  // the simulated wait before the connection counts as held
    return peer != nullptr && tracker.connection().state() == StationConnection::State::kConnected;
  }));
  QString error;
  ASSERT_TRUE(
      tracker.OpenSession(candidate_, QStringLiteral("M. Martin"), QString(), QString(), &error));

  QRandomGenerator random(1233);
  QByteArray sent;
  int messages = 0;
  for (int burst = 0; burst < 400; ++burst) {
    QByteArray noise(int(random.bounded(2000)), Qt::Uninitialized);
    for (char& c : noise) {
      c = char(random.bounded(256));
    }
    // A semicolon or a head word's letters can start a false message: the
    // noise never holds them, so each message that follows is whole.
    for (char& c : noise) {
      if (c == ';' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        c = '#';
      }
    }
    const QByteArray message = "voiture;250.00;0.00;250.00;1;0;1;";
    sent += noise + message;
    peer->write(noise + message);
    ++messages;
  }
  ASSERT_TRUE(testsupport::PumpUntil([&] { return peer->bytesToWrite() == 0; }, 10000));
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] {
        QByteArray stored;
        for (const RawEntry& e : records_->RawLogOfSession(tracker.session()->id)) {
          if (e.direction == RawEntry::Direction::kReceived) {
            stored += e.bytes;
          }
        }
        return stored.size() >= sent.size();
      },
      20000));
  QByteArray stored;
  for (const RawEntry& e : records_->RawLogOfSession(tracker.session()->id)) {
    if (e.direction == RawEntry::Direction::kReceived) {
      stored += e.bytes;
    }
  }
  EXPECT_EQ(stored, sent);
  EXPECT_GT(tracker.unreadableBytes(), 0);
  EXPECT_TRUE(tracker.WarningText().startsWith(QStringLiteral("Le poste a envoyé")))
      << tracker.WarningText().toStdString();
  EXPECT_TRUE(tracker.WarningText().contains(QStringLiteral("illisible")));
  const std::optional<int> latest = tracker.derivation().Latest();
  ASSERT_TRUE(latest);
  EXPECT_EQ(int(tracker.derivation().runs()[size_t(*latest)].coordination.series.size()), messages);
}

// Two consoles on one database: the session belongs to the one that opened
// it. The other follows it from the raw log and shows it read-only, but
// never writes its derived rows, which would overwrite the owner's.
TEST_F(StationTrackerTest, ASessionOfAnotherConsoleIsFollowedNeverWritten) {
  records_->SetConsoleId(QStringLiteral("console-a"));
  auto mine = Track();
  QString error;
  ASSERT_TRUE(
      mine->OpenSession(candidate_, QStringLiteral("M. Martin"), QString(), QString(), &error))
      << error.toStdString();
  const qint64 session = mine->session()->id;
  EXPECT_FALSE(mine->FollowsOnly());
  EXPECT_EQ(records_->FindSession(session)->owner, QStringLiteral("console-a"));
  socket_->Deliver("vcm;2;1;47;");
  ASSERT_EQ(records_->RunsOfSession(session).size(), 1u);

  // Console B, sharing the file, on the same station.
  std::unique_ptr<Records> other = Records::Open(
      DatabaseTarget::Sqlite(dir_.filePath(QStringLiteral("records.sqlite"))), &error);
  ASSERT_TRUE(other) << error.toStdString();
  other->SetConsoleId(QStringLiteral("console-b"));
  auto socket = std::make_unique<ScriptedLinkSocket>(platform_);
  ScriptedLinkSocket* theirs = socket.get();
  StationTracker follower(
      platform_, *other, StationEntry{QStringLiteral("Poste 1"), QStringLiteral("127.0.0.1")},
      std::move(socket), [this] { return wallMs_ + platform_.NowMicros() / 1000; });
  theirs->Accept();
  ASSERT_TRUE(follower.HasOpenSession());
  EXPECT_TRUE(follower.FollowsOnly());
  EXPECT_TRUE(follower.WarningText().contains(QStringLiteral("autre console")));
  ASSERT_EQ(follower.derivation().runs().size(), 1u);
  theirs->Deliver("lahy;3;1.20;0.40;61.30;lahfin;");
  platform_.Advance(60000);
  // Its question on connecting and its bytes are kept (after the owner's
  // new-candidate word and "vcm;"); the runs stored are still the owner's
  // one run.
  EXPECT_EQ(other->RawLogOfSession(session).size(), 4u);
  EXPECT_EQ(follower.derivation().runs().size(), 2u);
  EXPECT_EQ(records_->RunsOfSession(session).size(), 1u);
  // Nor may it close the session: refused with why, still open for its owner.
  error.clear();
  EXPECT_FALSE(Close(follower, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("autre console"))) << error.toStdString();
  EXPECT_TRUE(follower.HasOpenSession());
  EXPECT_FALSE(records_->FindSession(session)->closedAt.isValid());
  EXPECT_TRUE(Close(*mine, &error)) << error.toStdString();
}

}  // namespace
}  // namespace condora::console

namespace condora::console {
namespace {

// A chronoscope run recorded on a real station keeps to its programme within
// a millisecond: scored live, it carries no flag; the same run with one
// stimulus 7 ms late carries the cadence flag.
TEST_F(StationTrackerTest, ALiveChronoscopeRunIsFlaggedOnlyWhenItsCadenceIsOff) {
  const std::vector<RawEntry> recorded = testsupport::RecordedSession({"chronoscope.link"});
  {
    auto tracker = Track();
    const qint64 session = PlayInSession(*tracker, recorded);
    const std::vector<StoredRun> runs = records_->RunsOfSession(session);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].run.state, RunState::kComplete);
    EXPECT_TRUE(runs[0].flags.empty()) << ValidityFlagsText(runs[0].flags).toStdString();
    QString error;
    ASSERT_TRUE(Close(*tracker, &error)) << error.toStdString();
  }
  std::vector<RawEntry> late = recorded;
  const auto fifth = std::find_if(late.begin(), late.end(), [](const RawEntry& e) {
    return e.bytes.startsWith("chrononext;5/17;");
  });
  ASSERT_NE(fifth, late.end());
  const std::int64_t at = fifth->atMs;
  for (RawEntry& e : late) {
    if (e.atMs == at) e.atMs += 7;
  }
  auto tracker = Track(QStringLiteral("Poste 2"));
  const qint64 session = PlayInSession(*tracker, late);
  const std::vector<StoredRun> runs = records_->RunsOfSession(session);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].flags, std::vector<ValidityFlag>{ValidityFlag::kOnsetOff});
}

// The flags stored as a run is scored live are those of the same run rebuilt
// from the raw log, for every recording.
TEST_F(StationTrackerTest, LiveFlagsAreThoseRebuiltFromTheRawLog) {
  for (const char* name : {"chronoscope.link", "vcm.link", "coordination.link", "lahy.link"}) {
    auto tracker = Track(QString::fromLatin1(name));
    const qint64 session = PlayInSession(*tracker, testsupport::RecordedSession({name}));
    const std::vector<std::string> live = StoredFlags(session);
    ASSERT_FALSE(live.empty()) << name;
    QString error;
    ASSERT_TRUE(records_->RebuildSession(session, &error)) << error.toStdString();
    EXPECT_EQ(StoredFlags(session), live) << name;
    ASSERT_TRUE(Close(*tracker, &error)) << error.toStdString();
  }
}

// A run still under way when its session closes is stored interrupted, and
// stays so in a rebuild from the raw log; what the station sends after the
// close belongs to no session.
TEST_F(StationTrackerTest, ARunUnderWayAtTheCloseIsInterrupted) {
  auto tracker = Track();
  QString error;
  ASSERT_TRUE(
      tracker->OpenSession(candidate_, QStringLiteral("M. Martin"), QString(), QString(), &error))
      << error.toStdString();
  const qint64 session = tracker->session()->id;
  platform_.Advance(StationConnection::kCommandGapMs);
  ASSERT_TRUE(tracker->Send(Command::kGoVoiture));
  platform_.Advance(1000);
  socket_->Deliver("voiture;0.00;0.00;0.00;0;0;0;");
  ASSERT_TRUE(Close(*tracker, &error)) << error.toStdString();
  socket_->Deliver("voiture;0.00;0.00;0.00;0;0;0;vtrfin");
  const std::vector<StoredRun> runs = records_->RunsOfSession(session);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].run.state, RunState::kInterrupted);
  EXPECT_EQ(runs[0].run.coordination.series.size(), 1u);
  ASSERT_TRUE(records_->RebuildSession(session, &error)) << error.toStdString();
  ASSERT_EQ(records_->RunsOfSession(session).size(), 1u);
  EXPECT_EQ(records_->RunsOfSession(session)[0].run.state, RunState::kInterrupted);
}

// What the console knows of a station is asked on every connection: after
// the station comes back mid-session, it says again that it has no audio
// output, and the warning comes back with it.
TEST_F(StationTrackerTest, EveryConnectionAsksWhatTheStationCanDo) {
  auto tracker = Track();
  const auto asked = [&] {
    int n = 0;
    for (const ScriptedLinkSocket::Sent& sent : socket_->sends) {
      n += sent.bytes == "etatposte";
    }
    return n;
  };
  EXPECT_EQ(asked(), 1);
  QString error;
  ASSERT_TRUE(
      tracker->OpenSession(candidate_, QStringLiteral("M. Martin"), QString(), QString(), &error))
      << error.toStdString();
  platform_.Advance(StationConnection::kCommandGapMs);
  socket_->Deliver("sansson;");
  ASSERT_TRUE(tracker->stationHasNoSound());
  const QString warning = QStringLiteral("pas de sortie audio");
  EXPECT_TRUE(tracker->WarningText().contains(warning));

  socket_->Refuse();  // the station restarts
  EXPECT_FALSE(tracker->stationHasNoSound());
  platform_.Advance(60'000);
  socket_->Accept();
  platform_.Advance(StationConnection::kHoldConfirmMs + StationConnection::kCommandGapMs);
  EXPECT_EQ(asked(), 2);
  socket_->Deliver("sansson;");
  EXPECT_TRUE(tracker->stationHasNoSound());
  EXPECT_TRUE(tracker->WarningText().contains(warning));
  // The question is in the session's raw log, where it was asked.
  int inLog = 0;
  for (const RawEntry& e : records_->RawLogOfSession(tracker->session()->id)) {
    inLog += e.direction == RawEntry::Direction::kSent && e.bytes == "etatposte";
  }
  EXPECT_EQ(inLog, 1);
}

}  // namespace
}  // namespace condora::console
