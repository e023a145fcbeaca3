// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/SessionSource.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include "console/report/OnsetTiming.h"
#include "console/report/PlotData.h"
#include "console/report/ReportContent.h"
#include "console/report/StoredSession.h"

namespace condora::report {
namespace {

// Follows a stored session from its raw log to the examiner's report and the CSV export. The
// fixture logs the sent command words and the received bytes in real SQLite records, stamped with
// its simulated clock t_; Load() then rebuilds the derived rows and reads them back as a
// SessionData, which BuildReport() turns into the verdicts, notes and warnings checked here. The
// fixture's calls move t_ on, so their order in a test is the order of events in the log. The
// tests on stale rows and failed reads call LoadSession() themselves, since Load() would rebuild
// first and expects success.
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
  // The two errors are the fixture's wrong key at step 6 and its miss at step 11. The vector
  // counts from 0, so they sit at steps[5] and steps[10].
  EXPECT_EQ(s->chronoscope->errors, 2);
  ASSERT_EQ(s->chronoscope->steps.size(), 17u);
  EXPECT_TRUE(s->chronoscope->steps[5].wrongKey);
  EXPECT_TRUE(s->chronoscope->steps[10].missed);
  EXPECT_EQ(s->chronoscope->steps[3].stimulus, kSound);
  // The link carries only running statistics, never a single reaction time, so each step's figure
  // has to be worked out from two successive readings. Step 1 was given 240 + 5 × 1 = 245 ms; the
  // tolerance leaves room for rounding in the messages.
  EXPECT_NEAR(*s->chronoscope->steps[0].reactionMs, 245, 0.05);
  // One progress message opens the run and one comes with each of the 17 ticks: 1 + 17 = 18.
  EXPECT_EQ(s->chronoscope->progress.size(), 18u);
  EXPECT_FALSE(CheckOnsets(s->chronoscope->progress).warn());

  ASSERT_TRUE(s->vcm);
  EXPECT_EQ(s->vcm->errors, 3);  // 2 wrong marks, the omission once more
  ASSERT_TRUE(s->voiture);
  // The fixture's exit count is second / 10 in whole numbers, so it reaches 50 / 10 = 5 at the
  // last of the 50 reports.
  EXPECT_EQ(s->voiture->exits, 5);
  EXPECT_EQ(s->voiture->seconds.size(), 50u);
  EXPECT_FALSE(s->lahy);

  const ReportContent r = BuildReport(*s);
  EXPECT_EQ(r.tests[kChronoscopeSection].verdict, QStringLiteral("Vos reflexes sont CORRECTS."));
  EXPECT_EQ(r.tests[kVcmSection].verdict, QStringLiteral("Votre niveau attentionnel est CORRECT."));
  EXPECT_EQ(r.tests[kLahySection].verdict, QStringLiteral("Non passé"));
  // The run lasts 50 × 1000 + 300 ms = 50.3 s; an excess of 0.3 s is reported in the last note but
  // raises no warning.
  EXPECT_FALSE(r.tests[kVoitureSection].warning);
  EXPECT_EQ(r.tests[kVoitureSection].notes.back(),
            QStringLiteral("Durée vérifiée par la console : 50,30 s pour 50 s attendues."));
  // The message's "500.00" quoted in French.
  const std::vector<QString>& notes = r.tests[kVoitureSection].notes;
  // The notes are joined so that the sentence is found wherever it stands among them.
  const QString all = QStringList(notes.begin(), notes.end()).join(u'|');
  EXPECT_TRUE(all.contains(QStringLiteral("Le temps moyen 500,00 ms du relevé est arrondi")))
      << all.toStdString();
}

// The excess is 53.9 − 50 = 3.9 s, and 3.9 / 50 gives the 7.8 % quoted in the note. The default
// ending of 300 ms, in the test above, is the accepted counterpart.
TEST_F(StoredSession, ACoordinationRunOffItsFiftySecondsIsFlagged) {
  OtherTests(3900);  // "govoiture" → "vtrfin": 53.9 s
  const std::optional<SessionData> s = Load();
  ASSERT_TRUE(s && s->voiture && s->voiture->durationMs);
  EXPECT_DOUBLE_EQ(*s->voiture->durationMs, 53'900);
  const ReportContent r = BuildReport(*s);
  const TestSection& t = r.tests[kVoitureSection];
  EXPECT_TRUE(t.warning);
  EXPECT_TRUE(t.notes.back().startsWith(
      QStringLiteral("ATTENTION : le parcours a duré 53,9 s au lieu de 50 s (écart de 7,8 %")))
      << t.notes.back().toStdString();
}

TEST_F(StoredSession, KeepsEveryRunAndMarksTheStepsThatNeverArrived) {
  Chronoscope(0, 0);
  Wait(30000);
  // The read at tick k carries the statistics up to step k − 1. Without the read of tick 5, the
  // next one adds steps 4 and 5 together, and their two reaction times can no longer be told
  // apart.
  Chronoscope(0, 0, 5);  // the read of step 5 is lost: steps 4 and 5 have no figure
  const std::optional<SessionData> s = Load();
  ASSERT_TRUE(s && s->chronoscope);
  // The later run becomes the session's result and the earlier one moves to `others` with its
  // number and its figures intact.
  EXPECT_EQ(s->chronoscope->taken.number, 2);
  ASSERT_EQ(s->others.chronoscope.size(), 1u);
  EXPECT_EQ(s->others.chronoscope[0].taken.number, 1);
  EXPECT_EQ(s->others.chronoscope[0].mean, 285);
  ASSERT_EQ(s->chronoscope->steps.size(), 17u);
  for (const ChronoscopeStep& step : s->chronoscope->steps) {
    EXPECT_EQ(step.notReceived, step.step == 4 || step.step == 5) << step.step;
  }
  EXPECT_TRUE(s->chronoscope->steps[5].wrongKey);
  // The plot marks them apart, with no reaction time.
  const ChronoscopePlot plot = MakeChronoscopePlot(*s->chronoscope);
  EXPECT_EQ(plot.notReceived, (std::vector<QPointF>{{4, 0}, {5, 0}}));
  // Of the 17 steps, 2 were not received, 1 had a wrong key and 1 was missed, which leaves 17 − 4
  // = 13 points with a reaction time.
  EXPECT_EQ(plot.lights.size() + plot.sounds.size(), 13u);

  const ReportContent r = BuildReport(*s);
  const TestSection& t = r.tests[kChronoscopeSection];
  ASSERT_EQ(t.otherRuns.size(), 1u);
  EXPECT_TRUE(t.otherRuns[0].startsWith(QStringLiteral("Passage n° 1, ")));
  EXPECT_TRUE(t.otherRuns[0].endsWith(
      QStringLiteral(", terminé, remplacé par un passage suivant : 285 ms, 2 erreurs")));
  // The note may stand anywhere in the list, so the loop remembers whether it was met while
  // checking every note for the wording that must be absent.
  bool said = false;
  for (const QString& note : t.notes) {
    said = said || note.startsWith(QStringLiteral("2 stimuli non reçu(s) par la console"));
    // The link was never cut: only what is known is said.
    EXPECT_FALSE(note.contains(QStringLiteral("liaison coupée"))) << note.toStdString();
  }
  EXPECT_TRUE(said);
}

TEST_F(StoredSession, AnOpenSessionsReportIsProvisionalAndLaterRemarksAreDatedAdditions) {
  Chronoscope(0, 0);
  std::optional<SessionData> s = Load();
  ASSERT_TRUE(s);
  // Nothing has closed the session yet, and that alone makes the report provisional; the same
  // report loses the mark after CloseSession() below.
  EXPECT_FALSE(BuildReport(*s).provisional.isEmpty());

  // The centre named in the settings after the session opened fills a
  // session that has none; one that has its own keeps it.
  SessionData unnamed = *s;
  unnamed.centre = {};
  UseCentreWhenNone(unnamed, {QStringLiteral("Centre d’Orléans"), QStringLiteral("Quai 1")});
  EXPECT_EQ(unnamed.centre.name, QStringLiteral("Centre d’Orléans"));
  UseCentreWhenNone(*s, {QStringLiteral("Centre d’Orléans"), QString()});
  EXPECT_EQ(s->centre.name, QStringLiteral("Centre de Tours"));

  QString error;
  // One day (86,400,000 ms) after the last logged event, so the addition has a date of its own to
  // be checked against.
  const QDateTime later = QDateTime::fromMSecsSinceEpoch(t_ + 86'400'000, Qt::UTC);
  // The two kinds of remark exclude each other: additions are refused while the session is open,
  // and the original remarks can no longer be rewritten once it is closed. The order of the calls
  // from here on is therefore part of the test.
  EXPECT_FALSE(records_->AddRemark(sessionId_, later, QStringLiteral("Trop tôt"), &error));
  ASSERT_TRUE(records_->CloseSession(sessionId_, later, &error)) << error.toStdString();
  EXPECT_FALSE(records_->SetRemarks(sessionId_, QStringLiteral("Réécrit"), &error));
  ASSERT_TRUE(
      records_->AddRemark(sessionId_, later, QStringLiteral("Revu avec le médecin."), &error))
      << error.toStdString();

  // Load() rebuilds the derived rows again, so this also shows that the remarks and their addition
  // outlive a rebuild of a closed session.
  s = Load();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->remarks, QStringLiteral("RAS"));
  ASSERT_EQ(s->remarkAdditions.size(), 1u);
  EXPECT_EQ(s->remarkAdditions[0].at, later);
  const ReportContent r = BuildReport(*s);
  EXPECT_TRUE(r.provisional.isEmpty());
  EXPECT_EQ(r.remarks, QStringLiteral("RAS"));
  ASSERT_EQ(r.remarkAdditions.size(), 1u);
  EXPECT_TRUE(r.remarkAdditions[0].label.startsWith(QStringLiteral("Ajout du ")));
  EXPECT_EQ(r.remarkAdditions[0].value, QStringLiteral("Revu avec le médecin."));
}

TEST_F(StoredSession, ALateOnsetInTheRawLogWarnsOnTheReport) {
  Chronoscope(9, 31);
  const std::optional<SessionData> s = Load();
  ASSERT_TRUE(s && s->chronoscope);
  const TimingNote note = CheckOnsets(s->chronoscope->progress);
  // Only one onset is off although every stimulus after the ninth also comes 31 ms later than
  // planned: the delay moves the clock once, and the intervals that follow it have their normal
  // length.
  EXPECT_EQ(note.offCount, 1);
  ASSERT_NE(note.worst(), nullptr);
  EXPECT_EQ(note.worst()->toStep, 9);
  EXPECT_NEAR(note.worst()->offsetMs(), 31, 0.01);
  const ReportContent r = BuildReport(*s);
  EXPECT_TRUE(r.tests[kChronoscopeSection].warning);
  EXPECT_TRUE(r.tests[kChronoscopeSection].notes.back().contains(QStringLiteral("au stimulus 9")));
}

// A progress no programme has is not timed: "17/3" right after stimulus 2
// would otherwise read as stimulus 17 come 50 s early.
TEST_F(StoredSession, AProgressBeyondTheProgrammeIsNotTimed) {
  strayAfterStep_ = 2;
  // The fixture sends this as a read of its own 100 ms after stimulus 2, then sets the clock back
  // by 100 ms so that the true stimuli keep their times.
  stray_ = "chrononext;17/3;-;";
  Chronoscope(0, 0);
  const std::optional<SessionData> s = Load();
  ASSERT_TRUE(s && s->chronoscope);
  // Still the opening message and the 17 ticks: the stray message has been left out of the
  // progress, not merely ignored by the timing check.
  EXPECT_EQ(s->chronoscope->progress.size(), 18u);
  const TimingNote note = CheckOnsets(s->chronoscope->progress);
  EXPECT_FALSE(note.warn()) << note.Text().toStdString();
  EXPECT_EQ(s->chronoscope->steps.size(), 17u);
}

// What the report and the exports read is what a rebuild from the raw log
// gives, whatever derived rows were stored (by another console, say).
TEST_F(StoredSession, ReadsWhatTheRawLogGivesNotStaleRows) {
  OtherTests();
  console::TestRun stale;
  stale.test = console::TestId::kVcm;
  stale.state = console::RunState::kComplete;
  stale.deposit = console::Deposit{25, 0};
  // The false rows call runs 1 to 3 all complete VCM runs. If they were believed, the VCM would
  // not show the log's 3 errors and the coordination run would be missing.
  for (int number = 1; number <= 3; ++number) {
    ASSERT_EQ(records_->SaveRun(sessionId_, number, stale), console::WriteStatus::kWritten);
  }
  QString error;
  // Load() is avoided here because its RebuildSession() would replace the stale rows before they
  // were read.
  const std::optional<SessionData> s = LoadSession(*records_, sessionId_, &error);
  ASSERT_TRUE(s) << error.toStdString();
  ASSERT_TRUE(s->vcm);
  EXPECT_EQ(s->vcm->errors, 3);
  ASSERT_TRUE(s->voiture);
  EXPECT_EQ(s->voiture->exits, 5);
}

// A read that fails stops the report and the export with its reason; it is
// never taken for a session with nothing in it.
TEST_F(StoredSession, AFailedReadStopsTheReportAndTheExport) {
  OtherTests();
  {
    // A second connection removes the table behind the back of records_. The inner block matters:
    // Qt wants every QSqlDatabase and QSqlQuery of a connection destroyed before removeDatabase()
    // is called with its name.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
    other.setDatabaseName(folder_.filePath(QStringLiteral("records.sqlite")));
    ASSERT_TRUE(other.open());
    QSqlQuery drop(other);
    ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE raw_log")));
    other.close();
  }
  QSqlDatabase::removeDatabase("other");
  QString error;
  EXPECT_FALSE(LoadSession(*records_, sessionId_, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("n'ont pas pu être lus"))) << error.toStdString();
  error.clear();
  // An empty list is also what a range without sessions gives, so the reason in `error` is the
  // only sign of failure; it is cleared first so as not to see the text of the call before.
  EXPECT_TRUE(LoadSessions(*records_, {}, &error).empty());
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(StoredSession, ExportsTheRecordsOfADateRangeAndACandidatesOwnData) {
  Chronoscope(0, 0);
  OtherTests();
  QString error;
  ASSERT_TRUE(records_->RebuildSession(sessionId_, &error));
  const QDate day = QDateTime::fromMSecsSinceEpoch(t_, Qt::UTC).toLocalTime().date();
  // The same day at both ends finds the session, so the range includes its bounds.
  EXPECT_EQ(LoadSessions(*records_, {day, day}).size(), 1u);
  EXPECT_TRUE(LoadSessions(*records_, {day.addDays(3), day.addDays(4)}).empty());
  const std::vector<SessionData> sessions = LoadCandidateSessions(*records_, candidateId_);
  ASSERT_EQ(sessions.size(), 1u);
  const std::vector<CsvFile> own =
      ExportCandidate(MakeCandidateInfo(*records_->FindCandidate(candidateId_)), sessions);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.front().name, kCandidateFile);
  // The fixture's candidate as one CSV row: fields parted by semicolons, the birth date in ISO
  // form and the heavy category written out in French.
  EXPECT_TRUE(own.front().bytes.contains("F-77;Moreau;Théo;2001-07-02;lourds"));
}

}  // namespace
}  // namespace condora::report
