// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/norms/History.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include "console/norms/TestRecords.h"

namespace condora::console {
namespace {

// A level of 0 on either side means there is nothing to compare, hence the two cases with empty
// words.
TEST(HistoryTest, LevelChangeInWords) {
  struct {
    int before, now;
    const char* words;
  } cases[]{{1, 3, "en progrès"}, {2, 3, "en progrès"}, {2, 2, "stable"},
            {3, 1, "en recul"},   {0, 2, ""},           {2, 0, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(LevelChange(c.before, c.now), QString::fromUtf8(c.words)) << c.before << c.now;
  }
}

// The mean and the total time are filled whatever the test, so that the validity checks do not
// take a chronoscope run for one without a correct answer, or a Lahy run of 40 for one faster than
// the contour allows.
TestRun Complete(TestId test, Deposit d) {
  TestRun run;
  run.test = test;
  run.state = RunState::kComplete;
  run.deposit = d;
  run.chronoscope.mean = d.first;
  run.lahy.totalTime = d.first;
  return run;
}

// Each test gets its own records with a single candidate in them, so whatever the tests find about
// groups or earlier sessions comes from the sessions they add themselves.
class HistoryRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = TestRecords::Make(DatabaseTarget::Kind::kSqlite);
    ASSERT_TRUE(db_);
    Candidate c;
    c.surname = QStringLiteral("Martin");
    c.firstName = QStringLiteral("Léa");
    // This birth date makes the candidate 34 or 35 in all the sessions below, so the age band
    // stays the same throughout.
    c.birthDate = QDate(1990, 5, 3);
    c.fileNumber = QStringLiteral("2026-1");
    QString error;
    // 0 stands for a failed insert; the assertion then stops the test before its body runs with an
    // unusable id.
    candidate_ = db_->records().AddCandidate(c, &error).value_or(0);
    ASSERT_NE(candidate_, 0) << error.toStdString();
  }

  // A session opened on `day` with these runs, closed unless `open`.
  Session Add(const QDate& day, const std::vector<TestRun>& runs, bool open = false) {
    Records& r = db_->records();
    Session s;
    s.candidateId = candidate_;
    // The session left open sits at another station, so those opened later at the first one do not
    // meet a session still under way there.
    s.stationName = open ? QStringLiteral("Poste 2") : QStringLiteral("Poste 1");
    s.openedAt = QDateTime(day, QTime(9, 0));
    QString error;
    s.id = r.OpenSession(s, &error).value_or(0);
    EXPECT_NE(s.id, 0) << error.toStdString();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      // Runs are numbered from 1 in the order given, and this number decides which completed run
      // of a test is the latest.
      EXPECT_EQ(r.SaveRun(s.id, int(i) + 1, runs[i]), WriteStatus::kWritten);
    }
    if (!open) {
      EXPECT_TRUE(r.CloseSession(s.id, s.openedAt.addSecs(3600), &error));
    }
    // Read back from the records, so that the caller holds the session as stored, its closing
    // included, and not the local copy filled in above.
    return *r.FindSession(s.id);
  }

  std::unique_ptr<TestRecords> db_;
  qint64 candidate_ = 0;
};

// Five sessions are laid out so that a wrong choice of the previous one shows: an older one, one
// with a retake, one still open, the one asked about, and one after it.
TEST_F(HistoryRecordsTest, TodayBesideThePreviousClosedSessionThatTookTheTest) {
  // Slow and wrong, then quick; the Lahy test only in the first session.
  const Deposit slow{480, 9}, quick{250, 0}, middling{330, 2};
  const Session first = Add(QDate(2025, 1, 10), {Complete(TestId::kChronoscope, slow),
                                                 Complete(TestId::kLahy, Deposit{40, 3})});
  // A retake in the same session: the last completed run is the one kept.
  const Session second = Add(QDate(2025, 6, 2), {Complete(TestId::kChronoscope, slow),
                                                 Complete(TestId::kChronoscope, middling)});
  // This is the nearest earlier session with a chronoscope run, and it must be passed over because
  // it is not closed.
  const Session stillOpen = Add(QDate(2025, 9, 1), {Complete(TestId::kChronoscope, quick)}, true);
  const Session today = Add(QDate(2026, 3, 4), {Complete(TestId::kChronoscope, quick),
                                                Complete(TestId::kLahy, Deposit{40, 3})});
  Add(QDate(2026, 6, 1), {Complete(TestId::kChronoscope, slow)});  // later: never "previous"

  const std::array<TestHistory, 4> h = HistoryOf(db_->records(), today);
  const TestHistory& chrono = h[std::size_t(TestId::kChronoscope)];
  ASSERT_TRUE(chrono.previous);
  EXPECT_EQ(chrono.previous->id, second.id);
  // The retake's 330 is expected and not the 480 of the first attempt in that session.
  EXPECT_EQ(chrono.before->first, middling.first);
  EXPECT_EQ(chrono.today->first, quick.first);
  const SessionLevels levels = LevelsOf(today, db_->records().RunsOfSession(today.id));
  const SessionLevels before = LevelsOf(second, db_->records().RunsOfSession(second.id));
  EXPECT_EQ(chrono.todayLevel, levels.levels[0]);
  EXPECT_EQ(chrono.beforeLevel, before.levels[0]);
  EXPECT_EQ(chrono.change, LevelChange(before.levels[0], levels.levels[0]));
  // Words are given only when both levels exist, so this also shows that neither side came out as
  // 0.
  EXPECT_FALSE(chrono.change.isEmpty());

  const TestHistory& lahy = h[std::size_t(TestId::kLahy)];
  ASSERT_TRUE(lahy.previous);
  // The search goes test by test: the second session took no Lahy test, so the first one is found
  // although it is older. Equal deposits then give the same level.
  EXPECT_EQ(lahy.previous->id, first.id);
  EXPECT_EQ(lahy.change, QStringLiteral("stable"));

  // A test never taken still has its entry in the array, with both sides empty.
  const TestHistory& vcm = h[std::size_t(TestId::kVcm)];
  EXPECT_FALSE(vcm.previous);
  EXPECT_FALSE(vcm.today);
  EXPECT_TRUE(vcm.change.isEmpty());

  // The first session has no previous one; the open one is listed in order.
  EXPECT_FALSE(HistoryOf(db_->records(), first)[0].previous);
  const std::vector<SessionLevels> all = CandidateHistory(db_->records(), candidate_);
  // The candidate's history, unlike the comparison above, takes in the open session and the one
  // after today, so all five are there.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[2].session.id, stillOpen.id);
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_LT(all[i - 1].session.openedAt, all[i].session.openedAt);
  }
  // Read in one statement for the past sessions' list, the same levels.
  std::vector<Session> sessions;
  // The sessions are passed in the order of the history, so that entry i of both lists is the same
  // session.
  for (const SessionLevels& l : all) sessions.push_back(l.session);
  const std::vector<SessionLevels> together = LevelsOfSessions(db_->records(), sessions);
  ASSERT_EQ(together.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(together[i].levels, all[i].levels) << i;
  }
  // A test the session did not take has level 0, one it completed has a level above it.
  EXPECT_EQ(all[0].levels[std::size_t(TestId::kVcm)], 0);
  EXPECT_GT(all[0].levels[std::size_t(TestId::kLahy)], 0);
}

}  // namespace
}  // namespace condora::console

namespace condora::console {
namespace {

// Records written before the flags and the session dates existed take them
// on at open: each session gets its local date, each run an empty flag list,
// and a run stored afterwards keeps its flags.
TEST_F(HistoryRecordsTest, OlderRecordsGainSessionDatesAndFlags) {
  // The session is first written in the present form; the statements below then take the records
  // back to the earlier one.
  const Session s = Add(QDate(2025, 1, 10), {Complete(TestId::kChronoscope, Deposit{300, 1})});
  {
    // The inner block ends the life of the database handle and the queries before the records are
    // reopened, since Qt wants no query left on a connection that is closed.
    QSqlDatabase db = QSqlDatabase::database(db_->records().connectionName());
    // The order matters: SQLite refuses to drop a column that an index still uses, so the indexes
    // go before their columns.
    for (const char* statement : {
             "DROP INDEX test_run_retained",
             "DROP INDEX session_candidate_latest",
             "ALTER TABLE test_run DROP COLUMN validity",
             "ALTER TABLE session DROP COLUMN opened_date",
             // And what the versions after it added.
             "DROP INDEX raw_log_chunk",
             "ALTER TABLE raw_log DROP COLUMN chunk_key",
             "DROP TABLE journal",
             "ALTER TABLE raw_log DROP COLUMN note",
             "ALTER TABLE test_run DROP COLUMN start_note",
             "DROP TABLE norm_member",
             "DROP TABLE norm_left_out",
             "DROP TABLE norm_count",
             "DROP TABLE session_report",
             "ALTER TABLE candidate DROP COLUMN search_key",
         }) {
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec(QString::fromLatin1(statement))) << q.lastError().text().toStdString();
    }
    // The version before the one that added them.
    QSqlQuery q(db);
    // The stored number has to go back along with the tables; otherwise the records would claim a
    // form they no longer have when they are opened.
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE condora_meta SET value = '3' WHERE key = 'schema'")));
  }
  db_->Reopen();
  QSqlQuery q(QSqlDatabase::database(db_->records().connectionName()));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT opened_date FROM session")) && q.next());
  // The date matches the local day the session was opened on, 9:00 on 10 January.
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("2025-01-10"));
  const std::vector<StoredRun> runs = db_->records().RunsOfSession(s.id);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].flags.empty());

  // No flag is handed over with the run: the one read back is worked out from its figures, two
  // tens being what an entirely empty series gives.
  TestRun noAnswer = Complete(TestId::kVcm, Deposit{20, 0});
  noAnswer.vcm = VcmFigures{10, 10, 30};
  ASSERT_EQ(db_->records().SaveRun(s.id, 2, noAnswer), WriteStatus::kWritten);
  EXPECT_EQ(db_->records().RunsOfSession(s.id)[1].flags,
            std::vector<ValidityFlag>{ValidityFlag::kNoAnswer});
}

}  // namespace
}  // namespace condora::console

#include "console/norms/NormsNotes.h"

namespace condora::console {
namespace {

// What the session view and the report print beside each verdict.
TEST_F(HistoryRecordsTest, NotesGiveFlagsRanksAndThePreviousSession) {
  // An earlier closed session with the same Lahy figures gives today's run something to be
  // compared with.
  Add(QDate(2025, 1, 10), {Complete(TestId::kLahy, Deposit{40, 3})});
  TestRun noAnswer = Complete(TestId::kVcm, Deposit{20, 0});
  noAnswer.vcm = VcmFigures{10, 10, 30};
  const Session today = Add(QDate(2026, 3, 4), {noAnswer, Complete(TestId::kLahy, Deposit{40, 3})});
  const std::array<TestNotes, 4> notes = NotesOfSession(db_->records(), today.id);

  // A doubtful run keeps its value in the text, but the reason takes the place of the rank. No
  // earlier session took this test, so its history stays empty.
  const TestNotes& vcm = notes[std::size_t(TestId::kVcm)];
  EXPECT_EQ(
      vcm.flags,
      QStringList{QStringLiteral("Résultat douteux : toutes les réponses ont été laissées vides")});
  EXPECT_EQ(vcm.ranks,
            QStringList{QStringLiteral("Erreurs VCM (20) : Rang local non calculé : résultat "
                                       "douteux")});
  EXPECT_TRUE(vcm.history.isEmpty());

  const TestNotes& lahy = notes[std::size_t(TestId::kLahy)];
  EXPECT_TRUE(lahy.flags.isEmpty());
  // One line for the total time and one for the errors. The candidate's own result does not count
  // towards the group, hence n = 0 and not 1.
  ASSERT_EQ(lahy.ranks.size(), 2);
  // Alone in the centre: no group to rank among, said with its band.
  EXPECT_TRUE(lahy.ranks[0].startsWith(
      QStringLiteral("Temps total Lahy (40) : Norme locale indisponible (n = 0 < 30) — 25–44 ans")))
      << lahy.ranks[0].toStdString();
  // The text is checked at its start, middle and end, which leaves the way the date is written
  // open.
  EXPECT_TRUE(lahy.history.startsWith(QStringLiteral("Séance précédente du ")))
      << lahy.history.toStdString();
  EXPECT_TRUE(lahy.history.contains(QStringLiteral("temps total 40 u, 3 erreur(s)")));
  EXPECT_TRUE(lahy.history.endsWith(QStringLiteral(": stable."))) << lahy.history.toStdString();
  // A test without a run in the session gives no notes at all.
  EXPECT_TRUE(notes[std::size_t(TestId::kChronoscope)].empty());
}

}  // namespace
}  // namespace condora::console
