// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace condora {

// One step of a chronoscope run: what the programme line says, and how the
// candidate answered it.
struct action {
  std::int32_t delay = 0;        // ms added to the 3000 ms wait before the stimulus
  QString stimulus;              // "Voyant" (a red light) or "Son" (the horn)
  QString limb;                  // "Main" or "Pied"; kept, never scored
  double reactionTime = 1000.0;  // ms from onset to the answer; 1000.0 for a wrong key
  std::int32_t responded = 0;    // 1 once P or A was pressed inside the response window
  std::int32_t correct = 0;      // 1 when that key answers the stimulus
};

// The stimulus words of a programme line.
inline const QString kLight = QStringLiteral("Voyant");
inline const QString kSound = QStringLiteral("Son");

// Parses "delay;stimulus;limb". The delay is read like a C integer: leading
// blanks, an optional sign, the digits up to the first non-digit (none: 0),
// saturated to the 32-bit range. A missing separator leaves the fields after
// it empty.
action ParseProgrammeLine(const QString& line);

// The chronoscope's stimulus programme: the built-in lines, the steps parsed
// from them, and the step the run is at.
class Programme {
 public:
  static constexpr int kLineSlots = 255;

  // The 17 built-in lines, in order.
  static const std::vector<QString>& BuiltInLines();

  // Writes the built-in lines into the slots, parses them into fresh steps
  // (every measured value back to its unanswered state) and goes back to the
  // first step. Whatever an earlier run left is discarded.
  void LoadProgramme();

  // The browsing controls of the examiner group; each keeps currentStep
  // within the steps (0 when there are none).
  void GoToFirst();
  void GoToPrevious();
  void GoToNext();

  std::array<QString, kLineSlots> programmeLines;
  int stepCount = 0;
  std::vector<action> steps;
  int currentStep = 0;

 private:
  void ClampCurrentStep(int wanted);
};

}  // namespace condora
