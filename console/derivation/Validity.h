// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

#include "console/derivation/Derivation.h"

namespace condora::console {

// Why a completed run cannot be trusted to have measured what it should. The
// station's verdict is left as it computed it; the flags are shown beside it
// and keep the run out of the centre's local norms.
enum class ValidityFlag {
  kNoCorrectResponse,  // chronoscope: not one correct answer
  kMostStimuliMissed,  // chronoscope: more than half of the stimuli unanswered
  kStepsNotReceived,   // chronoscope: steps the console never received
  kOnsetOff,           // chronoscope: an onset interval off the programme
  kDurationOff,        // coordination: the run's length off its 50 s
  kMostlyOffRoad,      // coordination: a car off the road most of the run
  kFasterThanContour,  // Lahy: less time than the shortest path allows
  kMostlyOffPath,      // Lahy: most of the counted time off the path
  kNoAnswer,           // VCM: every answer left empty
};

// The key stored with the run ("no-correct", ...), and back.
QByteArray ValidityFlagKey(ValidityFlag flag);
std::optional<ValidityFlag> ValidityFlagFromKey(const QByteArray& key);
// The flag in French, as a sentence for the session view and the report.
QString ValidityFlagText(ValidityFlag flag);

// The keys joined by "," for the records, and back (unknown keys skipped).
QString ValidityFlagsText(const std::vector<ValidityFlag>& flags);
std::vector<ValidityFlag> ValidityFlagsFromText(const QString& text);

// Limits the checks use.
inline constexpr double kOnsetLimitMs = 5.0;
inline constexpr std::int64_t kCoordinationRunMs = 50'000;
inline constexpr double kCoordinationTolerance = 0.01;
// VCM: the categories present in the five photographs, all told (two each):
// a series with every answer empty misses all of them and ticks nothing.
inline constexpr int kVcmPresentCategories = 10;
// Lahy: the fewest tracking ticks that take the dot from the start disc to
// the end zone while staying on the black path of the contour picture
// (ShortestContourTicks on the committed picture); each counted tick adds
// 0.1 to the total time.
inline constexpr int kLahyShortestTicks = 229;

// A coordination run that lasted `durationMs` was scored over another time
// than the 50 s its scores assume (more than 1 % off, either way).
bool CoordinationDurationOff(double durationMs);

// The flags of a run: none for a run that has not completed.
std::vector<ValidityFlag> CheckValidity(const TestRun& run);

// The fewest tracking ticks from the start disc to the end zone with the dot's
// sample point on black at every step: a breadth-first search over the dot's
// positions, 3 pixels per axis and per tick (so 8 moves), starting from every
// black pixel of the start disc. -1 when the end zone cannot be reached.
int ShortestContourTicks(const QImage& contour);

}  // namespace condora::console
