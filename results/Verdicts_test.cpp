// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Levels, verdicts and the conclusion.

#include "results/Verdicts.h"

#include <gtest/gtest.h>

#include "settings/Windows1252.h"

namespace condora {
namespace {

// Pins the scoring rules from a single score up to the final conclusion: two thresholds turn a
// score into a level, a pair of levels selects a sentence, and the counts of weak, correct and
// high levels select a conclusion. The first tests call the free functions with chosen arguments.
// The later ones deposit scores in a CandidateResults, pass it to Recompute, then check both the
// returned update and the levels left in the interpreter. Those levels outlive a call, so
// table-driven cases build a new interpreter each time, while the replacement test reuses one on
// purpose.
TEST(LevelOfTest, ThresholdsGoToTheBetterLevel) {
  const struct {
    // Both bounds are inclusive upper limits: high closes the correct band and low closes the best
    // one. With 120 and 60, a score of 60 is kHigh, 61 to 120 is kCorrect and 121 is kWeak.
    int score, high, low, level;
  } cases[] = {
      {60, 120, 60, kHigh},      {61, 120, 60, kCorrect}, {120, 120, 60, kCorrect},
      {121, 120, 60, kWeak},     {0, 6, 2, kHigh},        {2, 6, 2, kHigh},
      {3, 6, 2, kCorrect},       {7, 6, 2, kWeak},        {196, 319, 196, kHigh},
      {197, 319, 196, kCorrect}, {320, 319, 196, kWeak},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevelOf(c.score, c.high, c.low), c.level) << c.score;
  }
}

// Three kinds with nine level pairs each, plus three single-score rows, make the 30 rows of the
// table; the wording itself is compared for three of them.
TEST(VerdictTableTest, HoldsEveryCombinationWithItsExactText) {
  const VerdictTable table = MakeVerdictTable();
  for (int kind = 1; kind <= 3; ++kind) {
    for (int first = 1; first <= 3; ++first) {
      for (int second = 1; second <= 3; ++second) {
        EXPECT_FALSE(FindVerdict(table, kind, first, second).isEmpty());
      }
    }
  }
  for (int first = 1; first <= 3; ++first) {
    EXPECT_FALSE(FindVerdict(table, kVcmKind, first, 0).isEmpty());
  }
  // The VCM rows are keyed with a second level of 0, so a pair of real levels must match nothing.
  EXPECT_TRUE(FindVerdict(table, kVcmKind, 1, 1).isEmpty());
  // The two spaces before "manuelle" belong to the expected sentence; the comparison is exact, so
  // collapsing them fails the test.
  EXPECT_EQ(FindVerdict(table, kVoitureKind, 1, 1),
            QStringLiteral("Votre niveau en coordination  manuelle est FAIBLE."));
  EXPECT_EQ(FindVerdict(table, kLahyKind, 1, 2),
            QString::fromUtf8("Votre niveau en habilete manuelle est CORRECT mais attention a la "
                              "vitesse d\u2019execution."));
  EXPECT_EQ(FindVerdict(table, kChronoscopeKind, 3, 1),
            QString::fromUtf8("Vos reflexes sont corrects bien qu\u2019ils manquent un peu de "
                              "precision."));
  // The typographic apostrophe is one the Windows code page holds (0x92).
  EXPECT_EQ(
      EncodeWindows1252(FindVerdict(table, kChronoscopeKind, 3, 1)).value_or("").count('\x92'), 1);
}

// The three conclusions live at namespace scope because the case tables below hold references to
// them. They run from worst to best: A is borderline for light vehicles, B accepts light ones
// only, C accepts light and heavy.
const QString kA = QStringLiteral(
    "Vos resultats sont justes pour vous permettre de conduire des vehicules legers et trop "
    "faibles pour vous permettre de conduire des vehicules lourds.");
const QString kB = QStringLiteral(
    "Vos resultats vous permettent d'etre apte pour la conduite de vehicules legers mais ils sont "
    "trop insuffisants pour vous permettre de conduire des vehicules lourds.");
const QString kC = QStringLiteral(
    "Vos resultats vous permettent d'etre apte pour la conduite de vehicules legers et lourds.");

// Four levels split over three counts give exactly these 15 rows. The boundaries to watch are
// 2-2-0 (A) against 2-1-1 (B), where one high level lifts the result, and 0-4-0 (B) against 0-3-1
// (C), where four correct levels are not enough for C.
TEST(ConclusionTest, EveryCombinationOfFourLevels) {
  const struct {
    int f, c, e;
    const QString& expected;
  } cases[] = {
      {4, 0, 0, kA}, {3, 1, 0, kA}, {3, 0, 1, kA}, {2, 2, 0, kA}, {2, 1, 1, kB},
      {2, 0, 2, kB}, {1, 3, 0, kB}, {1, 2, 1, kB}, {1, 1, 2, kB}, {1, 0, 3, kB},
      {0, 4, 0, kB}, {0, 3, 1, kC}, {0, 2, 2, kC}, {0, 1, 3, kC}, {0, 0, 4, kC},
  };
  for (const auto& c : cases) {
    const auto conclusion = Conclusion(c.f, c.c, c.e);
    // An assertion that stops the test, since the next line dereferences the optional.
    ASSERT_TRUE(conclusion.has_value()) << c.f << c.c << c.e;
    EXPECT_EQ(*conclusion, c.expected) << c.f << c.c << c.e;
  }
  // Counts adding up to three or to zero mean that some test has no level yet, so nothing is
  // concluded.
  EXPECT_FALSE(Conclusion(1, 1, 1).has_value());
  EXPECT_FALSE(Conclusion(0, 0, 0).has_value());
}

// A record holding the deposits of the tests whose scores are not all zero
// (the VCM's always: its flag tells whether it counts).
CandidateResults Scores(int lahyTime, int lahyErrors, int exits, int exitTime, int chronoMean,
                        int chronoErrors, int vcmErrors) {
  // A pair of zeros is taken as "not run" here, so this helper cannot express a real run of 0 and
  // 0; the test for such runs makes its deposits directly.
  CandidateResults results;
  if (lahyTime != 0 || lahyErrors != 0) {
    results.DepositLahy(lahyTime, lahyErrors);
  }
  if (exits != 0 || exitTime != 0) {
    results.DepositVoiture(exits, exitTime);
  }
  if (chronoMean != 0 || chronoErrors != 0) {
    results.DepositChronoscope(chronoMean, chronoErrors);
  }
  results.DepositVcm(vcmErrors);
  return results;
}

// Each row runs at most one test, so a level or verdict appearing for another one shows that its
// gate opened wrongly.
TEST(ResultsInterpreterTest, ClassifiesEachTestBehindItsGate) {
  struct Case {
    const char* name;
    int lahyTime, lahyErrors, exits, exitTime, chronoMean, chronoErrors, vcmErrors;
    bool vcmTaken;
    // 0 is kNoLevel, expected wherever the test was not run.
    int lahyLevel, voitureLevel, chronoLevel, vcmLevel;
    const char* lahyText;  // nullptr: no verdict this time
    const char* chronoText;
  } cases[] = {
      {"nothing taken", 0, 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, nullptr, nullptr},
      {"lahy 29 is weak", 29, 0, 0, 0, 0, 0, 0, false, kWeak, 0, 0, 0,
       "Vous n'avez pas suivi correctement le contour.", nullptr},
      {"lahy 30 with 30 errors is high", 30, 30, 0, 0, 0, 0, 0, false, kHigh, 0, 0, 0,
       "Votre niveau en habilete manuelle est ELEVE.", nullptr},
      {"coordination 14 exits 300 ms", 0, 0, 14, 300, 0, 0, 0, false, 0, kCorrect, 0, 0, nullptr,
       nullptr},
      {"chronoscope 320 ms 2 errors", 0, 0, 0, 0, 320, 2, 0, false, 0, 0, kCorrect, 0, nullptr,
       "Vos reflexes sont corrects bien qu\u2019ils manquent un peu de vivacite."},
      {"chronoscope with no correct answer is weak", 0, 0, 0, 0, 0, 9, 0, false, 0, 0, kWeak, 0,
       nullptr, "Vos reflexes sont FAIBLES."},
      {"vcm 0 errors taken", 0, 0, 0, 0, 0, 0, 0, true, 0, 0, 0, kHigh, nullptr, nullptr},
      {"vcm not taken", 0, 0, 0, 0, 0, 0, 9, false, 0, 0, 0, 0, nullptr, nullptr},
      {"vcm 7 errors", 0, 0, 0, 0, 0, 0, 7, true, 0, 0, 0, kWeak, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const CandidateResults results = Scores(c.lahyTime, c.lahyErrors, c.exits, c.exitTime,
                                            c.chronoMean, c.chronoErrors, c.vcmErrors);
    ResultsInterpreter interpreter;
    const auto update = interpreter.Recompute(results, c.vcmTaken);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(interpreter.LahyLevel, c.lahyLevel);
    EXPECT_EQ(interpreter.VoitureLevel, c.voitureLevel);
    EXPECT_EQ(interpreter.ChronoscopeLevel, c.chronoLevel);
    EXPECT_EQ(interpreter.VCMLevel, c.vcmLevel);
    EXPECT_EQ(update.lahy.has_value(), c.lahyText != nullptr);
    if (c.lahyText) {
      EXPECT_EQ(*update.lahy, QString::fromUtf8(c.lahyText));
    }
    if (c.chronoText) {
      EXPECT_EQ(*update.chronoscope, QString::fromUtf8(c.chronoText));
    }
    // Repeats the condition under which Scores deposits a coordination run, so a verdict is
    // expected exactly when there was a deposit.
    EXPECT_EQ(update.voiture.has_value(), c.exits > 0 || c.exitTime > 0);
    EXPECT_EQ(update.vcm.has_value(), c.vcmTaken);
    // With one level at most, the four needed for a conclusion are never reached.
    EXPECT_FALSE(update.conclusion.has_value());
  }
}

// The runs the verdict rules once misread: a chronoscope with no correct
// answer (a mean of 0) and a coordination run with no exit (0 and 0), each
// alone and after an earlier run of the same test.
TEST(ResultsInterpreterTest, RunsWithNothingToAverageAreClassified) {
  struct Case {
    const char* name;
    int chronoMean, chronoErrors;  // -1: no chronoscope run
    int exits, exitTime;           // -1: no coordination run
    // In the row with 3 wrong keys, the errors reach the best level (3 is not above 3) but the
    // mean of 0 counts as weak, so the retained level is kCorrect.
    int chronoLevel, voitureLevel;
    const char* chronoText;
    const char* voitureText;
  } cases[] = {
      {"17 omissions", 0, 17, -1, -1, kWeak, 0, "Vos reflexes sont FAIBLES.", nullptr},
      {"only wrong keys, 3 of them", 0, 3, -1, -1, kCorrect, 0,
       "Vos reflexes sont corrects bien qu\u2019ils manquent un peu de vivacite.", nullptr},
      {"no exit", -1, -1, 0, 0, 0, kHigh, nullptr,
       "Votre niveau en coordination manuelle est ELEVE."},
      {"fastest answers still high", 1, 0, -1, -1, kHigh, 0, "Vos reflexes sont ELEVES.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateResults results;
    // Testing for -1 rather than 0 lets a mean of 0 through as a real run.
    if (c.chronoMean >= 0) {
      results.DepositChronoscope(c.chronoMean, c.chronoErrors);
    }
    if (c.exits >= 0) {
      results.DepositVoiture(c.exits, c.exitTime);
    }
    ResultsInterpreter interpreter;
    const auto update = interpreter.Recompute(results, false);
    EXPECT_EQ(interpreter.ChronoscopeLevel, c.chronoLevel);
    EXPECT_EQ(interpreter.VoitureLevel, c.voitureLevel);
    EXPECT_EQ(update.chronoscope.value_or(QString()),
              c.chronoText ? QString::fromUtf8(c.chronoText) : QString());
    EXPECT_EQ(update.voiture.value_or(QString()),
              c.voitureText ? QString::fromUtf8(c.voitureText) : QString());
  }
}

// One interpreter serves both calls: the second deposit must overwrite the retained kWeak, not be
// mistaken for a run that never happened.
TEST(ResultsInterpreterTest, ALaterRunWithNoExitReplacesTheEarlierLevel) {
  CandidateResults results;
  ResultsInterpreter interpreter;
  // 40 is above 35 and 500 above 402, so both scores are weak.
  results.DepositVoiture(40, 500);
  interpreter.Recompute(results, false);
  EXPECT_EQ(interpreter.VoitureLevel, kWeak);
  results.DepositVoiture(0, 0);  // the best run there is
  const auto update = interpreter.Recompute(results, false);
  ASSERT_TRUE(update.voiture.has_value());
  EXPECT_EQ(interpreter.VoitureLevel, kHigh);
}

TEST(ResultsInterpreterTest, ConcludesOnceAllFourHaveALevel) {
  const struct {
    // In the first row each score falls between its two thresholds, for example 90 between 60 and
    // 120, giving counts 0-4-0 and B. The last two rows differ only in the VCM errors: 4 is
    // correct (2-2-0, A), 0 is high (2-1-1, B).
    int lahyTime, lahyErrors, exits, exitTime, mean, errors, vcm;
    const QString& expected;
  } cases[] = {
      // four correct: B, not C
      {90, 40, 20, 300, 250, 5, 4, kB},
      // three high, one correct: C
      {45, 10, 5, 100, 150, 1, 4, kC},
      // two weak, two correct: A
      {200, 60, 40, 500, 250, 5, 4, kA},
      // two weak, one correct, one high: B
      {200, 60, 40, 500, 250, 5, 0, kB},
  };
  for (const auto& c : cases) {
    const CandidateResults results =
        Scores(c.lahyTime, c.lahyErrors, c.exits, c.exitTime, c.mean, c.errors, c.vcm);
    ResultsInterpreter interpreter;
    // The VCM must be flagged as taken, or only three tests would have a level and no conclusion
    // would follow.
    const auto update = interpreter.Recompute(results, true);
    ASSERT_TRUE(update.conclusion.has_value());
    EXPECT_EQ(*update.conclusion, c.expected);
  }
}

}  // namespace
}  // namespace condora
