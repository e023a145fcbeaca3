#include "console/report/SessionSource.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "console/report/OnsetTiming.h"
#include "console/report/ReportContent.h"
#include "link/Messages.h"
#include "tests/chronoscope/Programme.h"

namespace condora::report {
namespace {

using console::RawEntry;

// A session as a station's examiner link delivers it, into real records: the
// command words the console sent and the bytes it received, with their
// arrival times.
class StoredSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QString error;
    records_ = console::Records::Open(
        console::DatabaseTarget::Sqlite(folder_.filePath(QStringLiteral("records.sqlite"))),
        &error);
    ASSERT_TRUE(records_) << error.toStdString();
    console::Candidate candidate;
    candidate.surname = QStringLiteral("Moreau");
    candidate.firstName = QStringLiteral("Théo");
    candidate.birthDate = QDate(2001, 7, 2);
    candidate.fileNumber = QStringLiteral("F-77");
    candidate.categories = console::Categories::kHeavy;
    candidateId_ = *records_->AddCandidate(candidate, &error);
    console::Session session;
    session.candidateId = candidateId_;
    session.examiner = QStringLiteral("Mme Petit");
    session.stationName = QStringLiteral("Poste 1");
    session.stationHost = QStringLiteral("127.0.0.1");
    session.stationPort = 1233;
    session.centreName = QStringLiteral("Centre de Tours");
    session.centreAddress = QStringLiteral("3, place Jean-Jaurès");
    session.openedAt = QDateTime::fromMSecsSinceEpoch(t_, Qt::UTC);
    session.remarks = QStringLiteral("RAS");
    sessionId_ = *records_->OpenSession(session, &error);
  }

  void Sent(const QByteArray& word) { Log(RawEntry::Direction::kSent, word); }
  void Received(const QByteArray& bytes) { Log(RawEntry::Direction::kReceived, bytes); }
  void Wait(double ms) { t_ += static_cast<std::int64_t>(std::llround(ms)); }

  // A chronoscope run in mode 1: a wrong key at step 6, a miss at step 11,
  // the stimulus of `lateStep` presented `lateMs` late. Each tick's progress
  // and statistics come in one read.
  void Chronoscope(int lateStep, int lateMs) {
    Sent("gochronoscope1");
    Wait(2);
    Received(ChronoNextMessage(1, 17, kLight));
    const auto& lines = Programme::BuiltInLines();
    std::vector<double> correct;
    int additions = 0, missed = 0;
    const auto stats = [&] {
      double sum = 0, squares = 0;
      for (double rt : correct) sum += rt;
      const double mean = correct.empty() ? 0 : sum / correct.size();
      for (double rt : correct) squares += (rt - mean) * (rt - mean);
      const double deviation = correct.empty() ? 0 : std::sqrt(squares / correct.size());
      return ChronoscopeStatsMessage(1, mean, deviation, additions, missed, additions + missed);
    };
    for (int k = 1; k <= 17; ++k) {
      Wait(3000 + ParseProgrammeLine(lines[k - 1]).delay + (k == lateStep ? lateMs : 0));
      const QString next = k < 17 ? ParseProgrammeLine(lines[k]).stimulus : QStringLiteral("-");
      Received(ChronoNextMessage(k, 17, next) + stats());
      if (k == 6) {
        ++additions;
      } else if (k == 11) {
        ++missed;
      } else {
        correct.push_back(240 + 5 * k);
      }
    }
    Wait(2000);
    Received(stats());
    Wait(100);
    Received(FinishChronoMessage());
    Wait(2000);
    Received(FinishChronoMessage());
  }

  void OtherTests() {
    Wait(60000);
    Sent("govcm");
    Wait(47000);
    Received(VcmMessage(2, 1, 47));
    Wait(60000);
    Sent("govoiture");
    for (int second = 1; second <= 50; ++second) {
      Wait(1000);
      const int exits = second / 10;
      Received(VoitureMessage(exits ? 500 : 0, 0, exits ? 500 : 0, exits, 0, exits));
    }
    Wait(300);
    Received(VtrFinMessage());
  }

  std::optional<SessionData> Load() {
    QString error;
    EXPECT_TRUE(records_->RebuildSession(sessionId_, &error)) << error.toStdString();
    std::optional<SessionData> data = LoadSession(*records_, sessionId_, &error);
    EXPECT_TRUE(data) << error.toStdString();
    return data;
  }

  QTemporaryDir folder_;
  std::unique_ptr<console::Records> records_;
  qint64 candidateId_ = 0;
  qint64 sessionId_ = 0;
  std::int64_t t_ = 1'797'000'000'000;  // ms since 1970

 private:
  void Log(RawEntry::Direction direction, const QByteArray& bytes) {
    RawEntry entry;
    entry.stationName = QStringLiteral("Poste 1");
    entry.stationAddress = QStringLiteral("127.0.0.1:1233");
    entry.sessionId = sessionId_;
    entry.direction = direction;
    entry.atMs = t_;
    entry.bytes = bytes;
    ASSERT_EQ(records_->AppendRaw(entry), console::WriteStatus::kWritten);
  }
};

TEST_F(StoredSession, GivesTheReportEachTestsScoresAndTheChronoscopesArrivals) {
  Chronoscope(0, 0);
  OtherTests();
  const std::optional<SessionData> s = Load();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->candidate.surname, QStringLiteral("Moreau"));
  EXPECT_FALSE(s->candidate.lightVehicles);
  EXPECT_TRUE(s->candidate.heavyVehicles);
  EXPECT_EQ(s->centre.name, QStringLiteral("Centre de Tours"));
  EXPECT_EQ(s->remarks, QStringLiteral("RAS"));

  ASSERT_TRUE(s->chronoscope);
  // Correct steps 240 + 5k for k ≠ 6, 11: mean 285.33, truncated to 285.
  EXPECT_EQ(s->chronoscope->mean, 285);
  EXPECT_EQ(s->chronoscope->errors, 2);
  ASSERT_EQ(s->chronoscope->steps.size(), 17u);
  EXPECT_TRUE(s->chronoscope->steps[5].wrongKey);
  EXPECT_TRUE(s->chronoscope->steps[10].missed);
  EXPECT_EQ(s->chronoscope->steps[3].stimulus, kSound);
  EXPECT_NEAR(*s->chronoscope->steps[0].reactionMs, 245, 0.05);
  EXPECT_EQ(s->chronoscope->progress.size(), 18u);
  EXPECT_FALSE(CheckOnsets(s->chronoscope->progress).warn());

  ASSERT_TRUE(s->vcm);
  EXPECT_EQ(s->vcm->errors, 3);  // 2 wrong marks, the omission once more
  ASSERT_TRUE(s->voiture);
  EXPECT_EQ(s->voiture->exits, 5);
  EXPECT_EQ(s->voiture->seconds.size(), 50u);
  EXPECT_FALSE(s->lahy);

  const ReportContent r = BuildReport(*s);
  EXPECT_EQ(r.tests[kChronoscopeSection].verdict, QStringLiteral("Vos reflexes sont CORRECTS."));
  EXPECT_EQ(r.tests[kVcmSection].verdict, QStringLiteral("Votre niveau attentionnel est CORRECT."));
  EXPECT_EQ(r.tests[kLahySection].verdict, QStringLiteral("Test non passé."));
}

TEST_F(StoredSession, ALateOnsetInTheRawLogWarnsOnTheReport) {
  Chronoscope(9, 31);
  const std::optional<SessionData> s = Load();
  ASSERT_TRUE(s && s->chronoscope);
  const TimingNote note = CheckOnsets(s->chronoscope->progress);
  EXPECT_EQ(note.offCount, 1);
  ASSERT_NE(note.worst(), nullptr);
  EXPECT_EQ(note.worst()->toStep, 9);
  EXPECT_NEAR(note.worst()->offsetMs(), 31, 0.01);
  const ReportContent r = BuildReport(*s);
  EXPECT_TRUE(r.tests[kChronoscopeSection].warning);
  EXPECT_TRUE(r.tests[kChronoscopeSection].notes.back().contains(QStringLiteral("au stimulus 9")));
}

TEST_F(StoredSession, ExportsTheRecordsOfADateRangeAndACandidatesOwnData) {
  Chronoscope(0, 0);
  OtherTests();
  QString error;
  ASSERT_TRUE(records_->RebuildSession(sessionId_, &error));
  const QDate day = QDateTime::fromMSecsSinceEpoch(t_, Qt::UTC).toLocalTime().date();
  EXPECT_EQ(LoadSessions(*records_, {day, day}).size(), 1u);
  EXPECT_TRUE(LoadSessions(*records_, {day.addDays(3), day.addDays(4)}).empty());
  const std::vector<SessionData> sessions = LoadCandidateSessions(*records_, candidateId_);
  ASSERT_EQ(sessions.size(), 1u);
  const QByteArray own =
      ExportCandidate(MakeCandidateInfo(*records_->FindCandidate(candidateId_)), sessions);
  EXPECT_TRUE(own.contains("F-77,Moreau,Théo,2001-07-02,lourds"));
}

}  // namespace
}  // namespace condora::report
