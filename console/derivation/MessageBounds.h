// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <optional>

#include "link/MessageReader.h"

namespace condora::console {

// What a station can send. Every figure of a result message has a range the
// station's own rules keep it in (17 steps, a reaction window of one second,
// five pictures of five categories...). A message outside it comes from no
// sound station: the console keeps its bytes in the raw log but never lets
// it become a score, a verdict, a plot point or an export row, and no loop
// or axis ever runs over a range read from one.

// The steps of the chronoscope's programme.
inline constexpr int kProgrammeSteps = 17;
// A reaction is timed within this window after its stimulus.
inline constexpr double kReactionWindowMs = 1000.0;
// Five pictures, five categories each.
inline constexpr int kVcmMaxErrors = 25;
// Far beyond any real sitting (a day); below it the figure is plausible.
inline constexpr int kVcmMaxSeconds = 86'400;
// A scored coordination run reports about 50 times, a trial about 30: a run
// with this many reports is no run a station makes.
inline constexpr int kCoordinationMaxReports = 600;
// Exits of one car in one run, and off-road time per exit (one hour).
inline constexpr int kCoordinationMaxExits = 100'000;
inline constexpr double kCoordinationMaxMeanMs = 3'600'000.0;
// The Lahy test's errors and times (0.1 unit per 40 ms tick: 10^6 units is
// over four days of tracking).
inline constexpr int kLahyMaxErrors = 1'000'000;
inline constexpr double kLahyMaxTime = 1'000'000.0;

// The progress of a "chrononext;k/N;..." message: step k of N.
struct ChronoProgress {
  int step = 0;
  int count = 0;
};

// The progress of a "chrononext" message when its form is right (whatever
// its figures), or nothing.
std::optional<ChronoProgress> ProgressOf(const LinkMessage& message);

// The progress of a "chrononext" message when a station can have sent it:
// step 1 to 17 of the programme's 17.
std::optional<ChronoProgress> PlausibleProgress(const LinkMessage& message);

// Why a message of the right form holds figures no station can send, in
// French ("étape 999999999 sur 1000000000 : le programme en a 17"); nothing
// when its figures are within range. A message of the wrong form is not
// judged here.
std::optional<QString> OutOfBounds(const LinkMessage& message);

}  // namespace condora::console
