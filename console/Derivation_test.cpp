// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/Derivation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "console/LinkRecording.h"
#include "console/MessageBounds.h"
#include "link/Messages.h"
#include "results/Verdicts.h"
#include "testsupport/Files.h"

namespace condora::console {
namespace {

// The recordings of real station runs (see their first line).
std::vector<RawEntry> Recording(const char* name, std::int64_t startMs = 1'766'000'000'000) {
  const QByteArray text =
      testsupport::ReadBytes(QStringLiteral(CONDORA_SOURCE_DIR) +
                             QStringLiteral("/console/fixtures/") + QString::fromLatin1(name));
  QString error;
  std::optional<std::vector<RawEntry>> entries = ParseLinkRecording(text, startMs, &error);
  EXPECT_TRUE(entries) << name << ": " << error.toStdString();
  return entries.value_or(std::vector<RawEntry>{});
}

// The same bytes, one read per byte: the derivation must not depend on how
// the stream was cut.
std::vector<RawEntry> OneBytePerRead(const std::vector<RawEntry>& entries) {
  std::vector<RawEntry> out;
  for (const RawEntry& e : entries) {
    for (qsizetype i = 0; i < e.bytes.size(); ++i) {
      RawEntry piece = e;
      piece.bytes = e.bytes.mid(i, 1);
      out.push_back(piece);
    }
  }
  return out;
}

const TestRun& OnlyRun(const SessionDerivation& d) {
  EXPECT_EQ(d.runs().size(), 1u);
  return d.runs().front();
}

// Recorded: a whole run in mode 1, step 3 answered with the wrong key and
// step 5 not answered.
TEST(Derivation, ChronoscopeRunFromTheStation) {
  for (const auto& entries :
       {Recording("chronoscope.link"), OneBytePerRead(Recording("chronoscope.link"))}) {
    const SessionDerivation d = DeriveFromRawLog(entries);
    const TestRun& run = OnlyRun(d);
    EXPECT_EQ(run.test, TestId::kChronoscope);
    EXPECT_EQ(run.state, RunState::kComplete);
    EXPECT_EQ(run.chronoscope.mode, 1);
    EXPECT_EQ(run.chronoscope.stepCount, 17);
    EXPECT_EQ(run.chronoscope.finishedSteps, 17);
    ASSERT_TRUE(run.deposit);
    EXPECT_EQ(run.deposit->first, 219);  // 219.03 truncated
    EXPECT_EQ(run.deposit->second, 2);   // one wrong key, one miss
    EXPECT_FALSE(run.mayDiffer());
    EXPECT_EQ(d.unplacedCount(), 0);

    const std::vector<ChronoscopeStep>& steps = run.chronoscope.steps;
    ASSERT_EQ(steps.size(), 17u);
    double sum = 0;
    for (int i = 0; i < 17; ++i) {
      const ChronoscopeStep& s = steps[i];
      EXPECT_EQ(s.number, i + 1);
      EXPECT_TRUE(s.recovered);
      const StepOutcome expected = s.number == 3   ? StepOutcome::kWrongKey
                                   : s.number == 5 ? StepOutcome::kMissed
                                                   : StepOutcome::kCorrect;
      EXPECT_EQ(s.outcome, expected) << s.number;
      EXPECT_EQ(s.reactionMs.has_value(), expected == StepOutcome::kCorrect) << s.number;
      sum += s.reactionMs.value_or(0);
    }
    EXPECT_NEAR(*steps[0].reactionMs, 212.29, 0.005);
    EXPECT_NEAR(*steps[1].reactionMs, 2 * 214.86 - 212.29, 0.005);
    EXPECT_NEAR(*steps[3].reactionMs, 3 * 215.95 - 2 * 214.86, 0.005);
    // The recovered times add up to the last mean over the 15 correct steps.
    EXPECT_NEAR(sum, 15 * 219.03, 0.02);
  }
}

TEST(Derivation, VcmSeriesFromTheStation) {
  const SessionDerivation d = DeriveFromRawLog(Recording("vcm.link"));
  const TestRun& run = OnlyRun(d);
  EXPECT_EQ(run.state, RunState::kComplete);
  EXPECT_EQ(run.vcm.errors, 11);
  EXPECT_EQ(run.vcm.omissions, 9);
  EXPECT_EQ(run.vcm.seconds, 34);
  ASSERT_TRUE(run.deposit);
  EXPECT_EQ(run.deposit->first, 20);  // the station adds the omissions once more
  EXPECT_GT(run.finishedMs, run.startedMs);
}

TEST(Derivation, CoordinationRunFromTheStation) {
  const SessionDerivation d = DeriveFromRawLog(Recording("coordination.link"));
  const TestRun& run = OnlyRun(d);
  EXPECT_EQ(run.state, RunState::kComplete);
  EXPECT_FALSE(run.coordination.trial);
  const std::vector<CoordinationReport>& series = run.coordination.series;
  ASSERT_EQ(series.size(), 50u);
  EXPECT_EQ(series[7].second, 8);
  EXPECT_EQ(series[7].exitsBoth, 2);  // the first exits, once the clock passed 5
  EXPECT_EQ(series.back().exitsCar1, 2);
  EXPECT_EQ(series.back().exitsCar2, 2);
  ASSERT_TRUE(run.deposit);
  EXPECT_EQ(run.deposit->first, 4);
  EXPECT_EQ(run.deposit->second, 21187);  // 21187.50 per exit, truncated
  // An exit in the last second would count for the station and not here.
  EXPECT_TRUE(run.mayDiffer());
  EXPECT_EQ(run.differences.size(), 1);
}

TEST(Derivation, LahyRunFromTheStation) {
  const SessionDerivation d = DeriveFromRawLog(Recording("lahy.link"));
  const TestRun& run = OnlyRun(d);
  EXPECT_EQ(run.state, RunState::kComplete);
  EXPECT_EQ(run.lahy.errors, 1);
  EXPECT_DOUBLE_EQ(run.lahy.errorTime, 2.2);
  EXPECT_DOUBLE_EQ(run.lahy.meanErrorTime, 2.2);
  EXPECT_DOUBLE_EQ(run.lahy.totalTime, 3.4);
  ASSERT_TRUE(run.deposit);
  EXPECT_EQ(run.deposit->first, 3);
  EXPECT_EQ(run.deposit->second, 1);
  EXPECT_FALSE(run.mayDiffer());
}

// The four recordings as one session: the station's own rules give the
// verdicts and the conclusion.
TEST(Derivation, WholeSessionGetsTheStationsVerdictsAndConclusion) {
  std::vector<RawEntry> session;
  std::int64_t start = 1'766'000'000'000;
  for (const char* name : {"chronoscope.link", "vcm.link", "coordination.link", "lahy.link"}) {
    for (const RawEntry& e : Recording(name, start)) session.push_back(e);
    start += 120'000;
  }
  const SessionDerivation d = DeriveFromRawLog(session);
  ASSERT_EQ(d.runs().size(), 4u);
  const CandidateResults r = d.Deposits();
  EXPECT_EQ(r.ChronoscopeMean(), 219);
  EXPECT_EQ(r.ChronoscopeErrors(), 2);
  EXPECT_EQ(r.VCMErrors(), 20);
  EXPECT_EQ(r.VoitureExits(), 4);
  EXPECT_EQ(r.VoitureExitTime(), 21187);
  EXPECT_EQ(r.LahyTime(), 3);
  EXPECT_EQ(r.LahyErrors(), 1);

  const Interpretation i = d.Interpret();
  const VerdictTable table = MakeVerdictTable();
  EXPECT_EQ(i.verdicts[int(TestId::kChronoscope)], FindVerdict(table, kChronoscopeKind, 2, 3));
  EXPECT_EQ(i.levels[int(TestId::kChronoscope)], kCorrect);
  EXPECT_EQ(i.verdicts[int(TestId::kVcm)], FindVerdict(table, kVcmKind, 1, 0));
  EXPECT_EQ(i.levels[int(TestId::kVcm)], kWeak);
  EXPECT_EQ(i.verdicts[int(TestId::kCoordination)], FindVerdict(table, kVoitureKind, 3, 1));
  EXPECT_EQ(i.levels[int(TestId::kCoordination)], kCorrect);
  EXPECT_EQ(i.verdicts[int(TestId::kLahy)], kContourNotFollowed);
  EXPECT_EQ(i.levels[int(TestId::kLahy)], kWeak);
  EXPECT_EQ(i.conclusion, Conclusion(2, 2, 0));
  ASSERT_TRUE(i.conclusion);
}

// What the station would keep where the messages cannot tell for sure.
TEST(Derivation, TwoDecimalFiguresThatMayHaveBeenRoundedUp) {
  struct Case {
    const char* name;
    QByteArray stream;
    int deposit;
    bool mayDiffer;
  };
  const QByteArray chronoStart = ChronoNextMessage(1, 17, QStringLiteral("Voyant")) +
                                 ChronoNextMessage(1, 17, QStringLiteral("Voyant")) +
                                 ChronoscopeStatsMessage(1, 0, 0, 0, 0, 0);
  const std::vector<Case> cases{
      {"chronoscope mean just under a whole ms",
       chronoStart + ChronoscopeStatsMessage(1, 299.996, 0, 0, 0, 0) + FinishChronoMessage(), 300,
       true},
      {"chronoscope mean with decimals",
       chronoStart + ChronoscopeStatsMessage(1, 299.5, 0, 0, 0, 0) + FinishChronoMessage(), 299,
       false},
      {"chronoscope with no correct answer",
       chronoStart + ChronoscopeStatsMessage(1, 0, 0, 0, 1, 1) + FinishChronoMessage(), 0, false},
      {"Lahy total just under a whole unit", LahyMessage(0, 0, 0, 60.999), 61, true},
      {"Lahy total with decimals", LahyMessage(0, 0, 0, 61.3), 61, false},
  };
  for (const Case& c : cases) {
    SessionDerivation d;
    MessageReader reader;
    reader.Feed(c.stream, {});
    for (const LinkMessage& m : reader.Take()) d.OnMessage(m, 1000);
    ASSERT_FALSE(d.runs().empty()) << c.name;
    const TestRun& run = d.runs().back();
    ASSERT_TRUE(run.deposit) << c.name;
    EXPECT_EQ(run.deposit->first, c.deposit) << c.name;
    EXPECT_EQ(run.mayDiffer(), c.mayDiffer) << c.name;
  }
}

void Feed(SessionDerivation& d, const QByteArray& bytes, std::int64_t atMs) {
  MessageReader reader;
  reader.Feed(bytes, std::chrono::milliseconds(atMs));
  for (const LinkMessage& m : reader.Take()) d.OnMessage(m, atMs);
}

TEST(Derivation, RunsAreToldApart) {
  SessionDerivation d;
  // A chronoscope run closed half way, then a new one.
  d.OnCommand("gochronoscope2", 0);
  Feed(d, ChronoNextMessage(1, 17, QStringLiteral("Voyant")), 1);
  Feed(d,
       ChronoNextMessage(1, 17, QStringLiteral("Voyant")) +
           ChronoscopeStatsMessage(2, 0, 0, 0, 0, 0),
       3300);
  d.OnCommand("closechronoscope", 4000);
  d.OnCommand("gochronoscope1", 5000);
  Feed(d, ChronoNextMessage(1, 17, QStringLiteral("Voyant")), 5001);
  // A run started between the two ends of the one before keeps going.
  Feed(d, ChronoscopeStatsMessage(1, 250, 0, 0, 0, 0) + FinishChronoMessage(), 6000);
  d.OnCommand("gochronoscope1", 7000);
  Feed(d, ChronoNextMessage(1, 17, QStringLiteral("Voyant")) + FinishChronoMessage(), 7100);
  // A coordination run started from another console: its counts went down.
  Feed(d, VoitureMessage(250, 0, 250, 1, 0, 1), 6000);
  Feed(d, VoitureMessage(0, 0, 0, 0, 0, 0), 7000);
  // A trial run ends with its reports.
  d.OnCommand("testvoiture", 8000);
  Feed(d, VoitureMessage(0, 0, 0, 0, 0, 0), 9000);
  d.CloseSilentTrials(9000 + SessionDerivation::kTrialSilenceMs);
  // A stray end and a Lahy run abandoned by "refreshlahy".
  Feed(d, VtrFinMessage(), 12000);
  d.OnCommand("golahy", 13000);
  d.OnCommand("refreshlahy", 14000);

  std::vector<std::pair<TestId, RunState>> got;
  for (const TestRun& r : d.runs()) got.emplace_back(r.test, r.state);
  const std::vector<std::pair<TestId, RunState>> expected{
      {TestId::kChronoscope, RunState::kAbandoned},  {TestId::kChronoscope, RunState::kComplete},
      {TestId::kChronoscope, RunState::kRunning},    {TestId::kCoordination, RunState::kAbandoned},
      {TestId::kCoordination, RunState::kAbandoned}, {TestId::kCoordination, RunState::kTrialEnded},
      {TestId::kLahy, RunState::kAbandoned},
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(d.runs()[0].chronoscope.mode, 2);
  EXPECT_EQ(d.runs()[1].deposit->first, 250);
  EXPECT_TRUE(d.runs()[5].coordination.trial);
  EXPECT_FALSE(d.runs()[5].deposit);
  EXPECT_EQ(d.unplacedCount(), 1);  // the stray "vtrfin"
  EXPECT_FALSE(d.LatestComplete(TestId::kCoordination));
}

// Every word, sent while a run of each test is under way: the start and
// close words of a test end its run, the new candidate's word ends them all,
// the words that show a window or play a check end none.
TEST(Derivation, TheWordsThatEndARunUnderWay) {
  const auto under = [](TestId test) {
    switch (test) {
      case TestId::kChronoscope:
        return QByteArray("gochronoscope1");
      case TestId::kVcm:
        return QByteArray("govcm");
      case TestId::kCoordination:
        return QByteArray("govoiture");
      case TestId::kLahy:
        return QByteArray("golahy");
    }
    return QByteArray();
  };
  const std::map<QByteArray, std::vector<TestId>> ends{
      {"gochronoscope1", {TestId::kChronoscope}},
      {"gochronoscope2", {TestId::kChronoscope}},
      {"closechronoscope", {TestId::kChronoscope}},
      {"govcm", {TestId::kVcm}},
      {"closevcm", {TestId::kVcm}},
      {"govoiture", {TestId::kCoordination}},
      {"testvoiture", {TestId::kCoordination}},
      {"closevoiture", {TestId::kCoordination}},
      {"golahy", {TestId::kLahy}},
      {"refreshlahy", {TestId::kLahy}},
      {"closelahy", {TestId::kLahy}},
      {"nouveaucandidat",
       {TestId::kChronoscope, TestId::kVcm, TestId::kCoordination, TestId::kLahy}},
  };
  for (const CommandWord& word : kCommandWords) {
    SessionDerivation d;
    for (TestId test : kAllTests) d.OnCommand(under(test), 100);
    d.OnCommand(word.word, 200);
    const auto it = ends.find(QByteArray(word.word));
    const std::vector<TestId> ended = it == ends.end() ? std::vector<TestId>{} : it->second;
    for (int i = 0; i < 4; ++i) {
      const TestRun& run = d.runs()[size_t(i)];
      const bool expectEnded = std::find(ended.begin(), ended.end(), run.test) != ended.end();
      EXPECT_EQ(run.state, expectEnded ? RunState::kAbandoned : RunState::kRunning)
          << word.word << " on " << TestName(run.test).toStdString();
      EXPECT_FALSE(run.deposit) << word.word;
    }
  }
  // Should a Lahy run whose window was closed still reach its end on the
  // station, its scores are a complete run of their own.
  SessionDerivation d;
  d.OnCommand("golahy", 0);
  d.OnCommand("closelahy", 1000);
  Feed(d, LahyMessage(2, 1.2, 0.6, 61.3), 5000);
  ASSERT_EQ(d.runs().size(), 2u);
  EXPECT_EQ(d.runs()[0].state, RunState::kAbandoned);
  EXPECT_EQ(d.runs()[1].state, RunState::kComplete);
  EXPECT_EQ(d.Deposits().LahyErrors(), 2);
}

// A later coordination run with no exit is the best run there is: it is
// classified and replaces the earlier level, as on the station.
TEST(Derivation, ALaterRunWithNoExitReplacesTheEarlierVerdict) {
  SessionDerivation d;
  Feed(d, VoitureMessage(300, 300, 300, 7, 7, 14) + VtrFinMessage(), 1000);
  const Interpretation before = d.Interpret();
  EXPECT_EQ(before.levels[int(TestId::kCoordination)], kCorrect);
  Feed(d, VoitureMessage(0, 0, 0, 0, 0, 0) + VtrFinMessage(), 60000);
  const Interpretation after = d.Interpret();
  EXPECT_EQ(d.Deposits().VoitureExits(), 0);
  EXPECT_EQ(after.verdicts[int(TestId::kCoordination)],
            QStringLiteral("Votre niveau en coordination manuelle est ELEVE."));
  EXPECT_EQ(after.levels[int(TestId::kCoordination)], kHigh);
  EXPECT_FALSE(after.conclusion);  // three tests still have no level
}

// The station lost mid-run: the runs under way are interrupted, the
// completed ones kept.
TEST(Derivation, ALostStationInterruptsTheRunsUnderWay) {
  SessionDerivation d;
  Feed(d, VoitureMessage(300, 300, 300, 7, 7, 14) + VtrFinMessage(), 1000);
  d.OnCommand("gochronoscope1", 2000);
  Feed(d, ChronoNextMessage(1, 17, QStringLiteral("Voyant")), 2010);
  d.InterruptRunning(9000);
  ASSERT_EQ(d.runs().size(), 2u);
  EXPECT_EQ(d.runs()[0].state, RunState::kComplete);
  EXPECT_EQ(d.runs()[1].state, RunState::kInterrupted);
  EXPECT_EQ(d.runs()[1].finishedMs, 9000);
  EXPECT_FALSE(d.runs()[1].deposit);
  EXPECT_EQ(RunStateFromKey(RunStateKey(RunState::kInterrupted)), RunState::kInterrupted);
}

// Figures no station can send: each message is kept for the raw log's
// sake, counted in the run it would have gone to, and changes nothing that
// run reports (no score, no verdict, no step, no report second).
TEST(Derivation, FiguresNoStationCanSendAreRefused) {
  struct Case {
    const char* start;  // the command that opens the run, or none
    QByteArray before;  // sound messages of that run
    QByteArray hostile;
  };
  const QByteArray vcmEnd = "finishchrono1";
  const Case cases[] = {
      {"gochronoscope1", "chrononext;1/17;Voyant;", "chrononext;999999999/1000000000;Son;"},
      {"gochronoscope1", "chrononext;1/17;Voyant;", "chrononext;17/3;-;"},
      {"gochronoscope1", "chrononext;1/17;Voyant;", "chrononext;18/18;-;"},
      {"gochronoscope1", "chrononext;1/17;Voyant;", "chronoscope1;-5.00;0.00;0;0;0;"},
      {"gochronoscope1", "chrononext;1/17;Voyant;",
       "chronoscope1;100000000000000000000.00;0.00;0;0;0;"},
      {"gochronoscope1", "chrononext;1/17;Voyant;", "chronoscope1;250.00;0.00;1;1;5;"},
      {"gochronoscope1", "chrononext;1/17;Voyant;", "chronoscope1;250.00;0.00;9;9;18;"},
      {"govcm", "", "vcm;2147483647;2147483647;0;"},
      {"govcm", "", "vcm;3;1;-5;"},
      {"govcm", "", "vcm;2;3;47;"},
      {"govcm", "", "vcm;99999999999;0;47;"},
      {"govoiture", "voiture;0.00;0.00;0.00;0;0;0;",
       "voiture;1.00;1.00;1.00;2147483647;1;-2147483648;"},
      {"govoiture", "voiture;0.00;0.00;0.00;0;0;0;", "voiture;-250.00;0.00;250.00;1;0;1;"},
      {"govoiture", "voiture;0.00;0.00;0.00;0;0;0;", "voiture;250.00;0.00;250.00;-1;0;-1;"},
      {"golahy", "", "lahy;3;1.20;0.40;100000000000000000000.00;"},
      {"golahy", "", "lahy;-3;1.20;0.40;61.30;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostile.toStdString());
    SessionDerivation d;
    d.OnCommand(c.start, 0);
    Feed(d, c.before, 1000);
    const std::vector<TestRun> before = d.runs();
    Feed(d, c.hostile + (c.hostile.startsWith("chrono") ? vcmEnd : QByteArray()), 2000);
    ASSERT_EQ(d.runs().size(), 1u);
    const TestRun& run = d.runs()[0];
    EXPECT_EQ(run.refused, 1);
    ASSERT_EQ(d.refused().size(), 1u);
    EXPECT_EQ(d.refused()[0].text, c.hostile);
    EXPECT_EQ(d.refused()[0].run, 0);
    EXPECT_FALSE(d.refused()[0].reason.isEmpty());
    EXPECT_FALSE(run.state == RunState::kComplete && run.test != TestId::kChronoscope);
    EXPECT_EQ(run.chronoscope.presented, before[0].chronoscope.presented);
    EXPECT_EQ(run.chronoscope.stepCount, before[0].chronoscope.stepCount);
    EXPECT_TRUE(run.chronoscope.steps.empty());
    EXPECT_EQ(run.coordination.series.size(), before[0].coordination.series.size());
    EXPECT_EQ(run.vcm.seconds, 0);
    const Interpretation i = d.Interpret();
    if (run.test != TestId::kChronoscope) {
      for (const QString& verdict : i.verdicts) EXPECT_TRUE(verdict.isEmpty());
    }
    if (run.deposit) {  // a chronoscope run ended on its sound figures only
      EXPECT_EQ(run.deposit->first, 0);
      EXPECT_EQ(run.deposit->second, 0);
    }
  }
}

// A station's figures at their edges are still read.
TEST(Derivation, FiguresAtTheEdgeOfTheRangeAreRead) {
  SessionDerivation d;
  Feed(d, "vcm;25;25;86400;", 1000);
  Feed(d, "chrononext;17/17;-;chronoscope1;1000.00;0.00;17;0;17;", 2000);
  Feed(d, "voiture;0.00;0.00;0.00;0;0;0;", 3000);
  EXPECT_TRUE(d.refused().empty());
  EXPECT_EQ(d.runs().size(), 3u);
  EXPECT_EQ(d.runs()[0].deposit->first, 50);
}

// Each bound on both sides, a step apart at the figures' precision: what a
// station can write is read, the next figure out is refused.
TEST(Derivation, TheBoundsOfEachMessageForm) {
  struct Case {
    const char* start;
    QByteArray before;
    QByteArray message;
    bool refused;
  };
  const QByteArray first = "chrononext;1/17;Voyant;";
  const Case cases[] = {
      // A step of the 17-step programme.
      {"gochronoscope1", first, "chrononext;16/17;Son;", false},
      {"gochronoscope1", first, "chrononext;17/17;-;", false},
      {"gochronoscope1", first, "chrononext;18/17;-;", true},
      {"gochronoscope1", first, "chrononext;0/17;Son;", true},
      // A mean of correct answers, each timed inside its one-second window.
      {"gochronoscope1", first, "chronoscope1;999.99;0.00;0;0;0;", false},
      {"gochronoscope1", first, "chronoscope1;1000.00;0.00;0;0;0;", false},
      {"gochronoscope1", first, "chronoscope1;1000.01;0.00;0;0;0;", true},
      // Lahy: the error time within the total.
      {"golahy", "", "lahy;3;61.29;20.43;61.30;", false},
      {"golahy", "", "lahy;3;61.30;20.43;61.30;", false},
      {"golahy", "", "lahy;3;61.31;20.44;61.30;", true},
      {"golahy", "", "lahy;3;99.00;0.40;61.30;", true},
      // Lahy: the mean per error, that of the error time over the count, or
      // of the tick before the end (0.1 less, and maybe one error less).
      {"golahy", "", "lahy;3;1.20;0.39;61.30;", true},
      {"golahy", "", "lahy;3;1.20;0.40;61.30;", false},
      {"golahy", "", "lahy;3;1.20;0.41;61.30;", true},
      {"golahy", "", "lahy;3;1.20;0.37;61.30;", false},
      {"golahy", "", "lahy;3;1.20;0.55;61.30;", false},
      {"golahy", "", "lahy;1;0.10;0.00;61.30;", false},
      {"golahy", "", "lahy;0;0.00;0.00;61.30;", false},
      {"golahy", "", "lahy;0;0.00;0.01;61.30;", true},
      // Lahy: no error time without an error; errors added up over runs
      // started without the window shown again, with no time of their own.
      {"golahy", "", "lahy;0;0.01;0.00;61.30;", true},
      {"golahy", "", "lahy;5;0.00;0.00;50.00;", false},
      {"golahy", "", "lahy;5;0.00;0.01;50.00;", true},
      // Numbers as "%d" and "%.02f" write them, and otherwise.
      {"govcm", "", "vcm;0;0;47;", false},
      {"govcm", "", "vcm;-0;0;47;", true},
      {"govcm", "", "vcm;02;1;47;", true},
      {"golahy", "", "lahy;0;0.00;0.00;0.50;", false},
      {"golahy", "", "lahy;0;0.00;0.00;00.50;", true},
      {"golahy", "", "lahy;0;-0.00;0.00;0.50;", true},
      {"golahy", "", "lahy;0;0.00;0.00;061.30;", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    SessionDerivation d;
    d.OnCommand(c.start, 0);
    Feed(d, c.before, 1000);
    Feed(d, c.message, 2000);
    EXPECT_EQ(d.refused().size(), c.refused ? 1u : 0u);
    EXPECT_EQ(d.unplacedCount(), 0);
    ASSERT_FALSE(d.runs().empty());
    const TestRun& run = d.runs().back();
    EXPECT_EQ(run.refused, c.refused ? 1 : 0);
    if (c.refused) {
      EXPECT_FALSE(run.deposit);
    }
  }
}

// A stray out-of-range message with no run of its test is named too, and
// opens no run.
TEST(Derivation, ARefusedMessageOpensNoRun) {
  SessionDerivation d;
  Feed(d, "vcm;-1;0;47;lahy;1;1.00;1.00;-1.00;", 1000);
  EXPECT_TRUE(d.runs().empty());
  ASSERT_EQ(d.refused().size(), 2u);
  EXPECT_EQ(d.refused()[1].run, -1);
}

// A flood of reports in one coordination run stops at a bound, whatever
// the station sends: no table or plot can grow with it.
TEST(Derivation, ACoordinationRunHoldsABoundedSeries) {
  SessionDerivation d;
  d.OnCommand("govoiture", 0);
  QByteArray flood;
  for (int i = 0; i < kCoordinationMaxReports + 5; ++i) {
    flood += "voiture;0.00;0.00;0.00;0;0;0;";
  }
  Feed(d, flood, 1000);
  ASSERT_EQ(d.runs().size(), 1u);
  EXPECT_EQ(int(d.runs()[0].coordination.series.size()), kCoordinationMaxReports);
  EXPECT_EQ(d.runs()[0].refused, 5);
}

}  // namespace
}  // namespace condora::console
