// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <array>
#include <optional>

#include "results/CandidateResults.h"

namespace condora {

// Test kinds of the verdict table.
enum TestKind { kLahyKind = 1, kVoitureKind = 2, kChronoscopeKind = 3, kVcmKind = 4 };

// Levels: 1 weak, 2 correct, 3 high; 0 no level yet.
enum Level { kNoLevel = 0, kWeak = 1, kCorrect = 2, kHigh = 3 };

// One row of the verdict table.
struct resString {
  int testKind;
  int firstLevel;
  int secondLevel;  // 0 for the VCM test, which has one score
  QString text;
};

using VerdictTable = std::array<resString, 30>;

// The 30 verdict sentences, in table order.
VerdictTable MakeVerdictTable();

// The level of a score against its two thresholds; a higher score is worse,
// and a score equal to a threshold takes the better level.
int LevelOf(int score, int high, int low);

// The text of the first row whose three keys equal the arguments, or "".
QString FindVerdict(const VerdictTable& table, int testKind, int firstLevel, int secondLevel);

// The conclusion for these counts of weak, correct and high retained levels,
// or nothing unless all four tests have a level.
std::optional<QString> Conclusion(int faible, int correct, int eleve);

// The scoring thresholds of each test (first score high/low, second score
// high/low).
struct Thresholds {
  int firstHigh, firstLow, secondHigh, secondLow;
};
inline constexpr Thresholds kLahyThresholds{120, 60, 50, 30};
inline constexpr Thresholds kVoitureThresholds{35, 13, 402, 260};
inline constexpr Thresholds kChronoscopeThresholds{319, 196, 8, 3};
inline constexpr Thresholds kVcmThresholds{6, 2, 0, 0};
// Below this Lahy time the contour was not followed at all.
inline constexpr int kLahyMinimumTime = 30;

inline const QString kContourNotFollowed =
    QStringLiteral("Vous n'avez pas suivi correctement le contour.");

// Printed under the conclusion wherever it is shown.
inline const QString kConclusionDisclaimer = QStringLiteral(
    "*Cette conclusion est donnee a titre informatif et elle ne pourra en aucun cas se substituer "
    "aux resultats obtenus lors de votre examen psychotechnique.");

// Turns the candidate's scores into the verdicts and the conclusion. Keeps
// each test's retained level between recomputations: a test whose gate is
// closed keeps its level and its verdict.
class ResultsInterpreter {
 public:
  ResultsInterpreter();

  // What one recomputation changes: a verdict for each test whose gate is
  // open, and the conclusion when one holds.
  struct Update {
    std::optional<QString> lahy, voiture, chronoscope, vcm;
    std::optional<QString> conclusion;
  };
  Update Recompute(const CandidateResults& results, bool vcmTaken);

  // Classifies one test's two scores, stores its retained level and returns
  // its verdict.
  QString ClassifyTest(int testKind, int firstScore, int secondScore, int firstHigh, int firstLow,
                       int secondHigh, int secondLow);

  int LahyLevel = 0;
  int VoitureLevel = 0;
  int ChronoscopeLevel = 0;
  int VCMLevel = 0;
  int FaibleCount = 0;
  int CorrectCount = 0;
  int EleveCount = 0;

  const VerdictTable& table() const { return table_; }

 private:
  VerdictTable table_;
};

}  // namespace condora
