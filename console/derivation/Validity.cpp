// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/derivation/Validity.h"

#include <QPoint>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "tests/chronoscope/ChronoscopeRun.h"
#include "tests/chronoscope/Programme.h"

namespace condora::console {

namespace {

struct FlagName {
  ValidityFlag flag;
  const char* key;
  const char* text;
};

// clang-format off
constexpr std::array<FlagName, 9> kFlags{{
    {ValidityFlag::kNoCorrectResponse, "no-correct",
     "aucune réponse correcte : la moyenne ne mesure aucun réflexe"},
    {ValidityFlag::kMostStimuliMissed, "most-missed",
     "plus de la moitié des stimuli sont restés sans réponse"},
    {ValidityFlag::kStepsNotReceived, "steps-missing",
     "des stimuli n’ont pas été reçus par la console"},
    {ValidityFlag::kOnsetOff, "onset-off",
     "la cadence des stimuli s’est écartée du programme de plus de 5 ms"},
    {ValidityFlag::kDurationOff, "duration-off",
     "la durée du passage s’est écartée des 50 s de plus de 1 %"},
    {ValidityFlag::kMostlyOffRoad, "mostly-off-road",
     "une voiture est restée hors de la route plus de la moitié du passage"},
    {ValidityFlag::kFasterThanContour, "faster-than-contour",
     "temps total inférieur au plus court chemin possible sur ce contour"},
    {ValidityFlag::kMostlyOffPath, "mostly-off-path",
     "plus de la moitié du temps compté hors du tracé"},
    {ValidityFlag::kNoAnswer, "no-answer", "toutes les réponses ont été laissées vides"},
}};
// clang-format on

const FlagName& NameOf(ValidityFlag flag) {
  return *std::find_if(kFlags.begin(), kFlags.end(),
                       [flag](const FlagName& n) { return n.flag == flag; });
}

const std::vector<int>& ProgrammeWaitsMs() {
  static const std::vector<int> waits = [] {
    std::vector<int> out;
    for (const QString& line : Programme::BuiltInLines()) {
      out.push_back(ChronoscopeRun::kBaseWaitMs + ParseProgrammeLine(line).delay);
    }
    return out;
  }();
  return waits;
}

// Every interval between two stimuli the console saw, against the built-in
// programme; the wait from the examiner's start to stimulus 1 is not one of
// them (its "1/N" comes before the station has armed its sequencer).
bool OnsetOff(const ChronoscopeFigures& c) {
  const std::vector<int>& waits = ProgrammeWaitsMs();
  if (c.stepCount != int(waits.size())) {
    return false;  // another programme: no delays to compare with
  }
  const auto& at = c.presentedAtUs;
  for (std::size_t i = 1; i < at.size(); ++i) {
    const auto [from, fromUs] = at[i - 1];
    const auto [to, toUs] = at[i];
    if (to <= from || from < 1 || to > c.stepCount) {
      continue;
    }
    double expectedMs = 0;
    for (int s = from + 1; s <= to; ++s) {
      expectedMs += waits[std::size_t(s - 1)];
    }
    if (std::abs(double(toUs - fromUs) / 1000.0 - expectedMs) > kOnsetLimitMs) {
      return true;
    }
  }
  return false;
}

}  // namespace

QByteArray ValidityFlagKey(ValidityFlag flag) { return NameOf(flag).key; }

std::optional<ValidityFlag> ValidityFlagFromKey(const QByteArray& key) {
  for (const FlagName& n : kFlags) {
    if (key == n.key) {
      return n.flag;
    }
  }
  return std::nullopt;
}

QString ValidityFlagText(ValidityFlag flag) { return QString::fromUtf8(NameOf(flag).text); }

QString ValidityFlagsText(const std::vector<ValidityFlag>& flags) {
  QStringList keys;
  for (ValidityFlag flag : flags) {
    keys << QString::fromLatin1(ValidityFlagKey(flag));
  }
  return keys.join(u',');
}

std::vector<ValidityFlag> ValidityFlagsFromText(const QString& text) {
  std::vector<ValidityFlag> out;
  for (const QString& key : text.split(u',', Qt::SkipEmptyParts)) {
    if (std::optional<ValidityFlag> flag = ValidityFlagFromKey(key.toLatin1())) {
      out.push_back(*flag);
    }
  }
  return out;
}

bool CoordinationDurationOff(double durationMs) {
  const double runMs = double(kCoordinationRunMs);
  return std::abs(durationMs - runMs) > kCoordinationTolerance * runMs;
}

std::vector<ValidityFlag> CheckValidity(const TestRun& run) {
  std::vector<ValidityFlag> out;
  if (run.state != RunState::kComplete) {
    return out;
  }
  switch (run.test) {
    case TestId::kChronoscope: {
      const ChronoscopeFigures& c = run.chronoscope;
      // The station's mean is of the correct answers, 0 when there is none.
      if (c.mean <= 0) {
        out.push_back(ValidityFlag::kNoCorrectResponse);
      }
      if (c.stepCount > 0 && 2 * c.missed > c.stepCount) {
        out.push_back(ValidityFlag::kMostStimuliMissed);
      }
      if (StepsNotReceived(c)) {
        out.push_back(ValidityFlag::kStepsNotReceived);
      }
      if (OnsetOff(c)) {
        out.push_back(ValidityFlag::kOnsetOff);
      }
      break;
    }
    case TestId::kCoordination: {
      const CoordinationFigures& f = run.coordination;
      // Only a run the console started has a start time of the station's
      // own; one started at the station is first seen a report late.
      if (f.commanded && run.finishedMs > run.startedMs) {
        if (CoordinationDurationOff(double(run.finishedMs - run.startedMs))) {
          out.push_back(ValidityFlag::kDurationOff);
        }
      }
      if (!f.series.empty()) {
        // Each report gives a car's mean time off the road per exit.
        const CoordinationReport& last = f.series.back();
        const double half = double(kCoordinationRunMs) / 2.0;
        if (last.meanCar1 * last.exitsCar1 > half || last.meanCar2 * last.exitsCar2 > half) {
          out.push_back(ValidityFlag::kMostlyOffRoad);
        }
      }
      break;
    }
    case TestId::kLahy: {
      const LahyFigures& l = run.lahy;
      // Times are tenths of a counted tick; compare in ticks, rounded, so
      // that the messages' two decimals cannot tip the balance.
      if (std::lround(l.totalTime * 10.0) < kLahyShortestTicks) {
        out.push_back(ValidityFlag::kFasterThanContour);
      }
      if (l.totalTime > 0 && 2.0 * l.errorTime > l.totalTime) {
        out.push_back(ValidityFlag::kMostlyOffPath);
      }
      break;
    }
    case TestId::kVcm:
      if (run.vcm.omissions >= kVcmPresentCategories && run.vcm.errors == run.vcm.omissions) {
        out.push_back(ValidityFlag::kNoAnswer);
      }
      break;
  }
  return out;
}

int ShortestContourTicks(const QImage& contour) {
  const int w = contour.width();
  const int h = contour.height();
  if (w <= 0 || h <= 0) {
    return -1;
  }
  const auto black = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && (contour.pixel(x, y) & 0xFFFFFF) == 0;
  };
  // The dot's sample point is its top-left pixel; the run ends once it lies
  // in the end zone (left 260 to 278, top 109 to 126).
  const auto inEnd = [](int x, int y) { return x >= 260 && x <= 278 && y >= 109 && y <= 126; };
  std::vector<int> distance(std::size_t(w) * std::size_t(h), -1);
  std::deque<QPoint> queue;
  // The start disc: centre (181, 63), diameter 28.
  for (int y = 63 - 14; y <= 63 + 14; ++y) {
    for (int x = 181 - 14; x <= 181 + 14; ++x) {
      if ((x - 181) * (x - 181) + (y - 63) * (y - 63) <= 14 * 14 && black(x, y)) {
        distance[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 0;
        queue.emplace_back(x, y);
      }
    }
  }
  while (!queue.empty()) {
    const QPoint p = queue.front();
    queue.pop_front();
    const int d = distance[std::size_t(p.y()) * std::size_t(w) + std::size_t(p.x())];
    if (inEnd(p.x(), p.y())) {
      return d;
    }
    for (int dy = -3; dy <= 3; dy += 3) {
      for (int dx = -3; dx <= 3; dx += 3) {
        const int x = p.x() + dx;
        const int y = p.y() + dy;
        if ((dx == 0 && dy == 0) || !black(x, y)) {
          continue;
        }
        int& seen = distance[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        if (seen < 0) {
          seen = d + 1;
          queue.emplace_back(x, y);
        }
      }
    }
  }
  return -1;
}

}  // namespace condora::console
