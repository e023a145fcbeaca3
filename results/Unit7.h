// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <functional>
#include <memory>

#include "results/CandidateResults.h"
#include "results/Verdicts.h"
#include "widgetkit/StationWindow.h"

class QLabel;

namespace condora {

class Platform;
class Timer;

// The results window: once a second while shown, turns the candidate's
// scores into one verdict per test and, once all four tests have a level, a
// conclusion on fitness to drive light and heavy vehicles.
class TForm7 : public StationWindow {
 public:
  TForm7(Platform& platform, const CandidateResults& results, std::function<bool()> vcmTaken);
  ~TForm7() override;

  QLabel* LabelChronoscope;
  QLabel* LabelVCM;
  QLabel* LabelVoiture;
  QLabel* LabelLahy;
  QLabel* Label5;  // the conclusion
  QLabel* Label6;  // the disclaimer
  std::unique_ptr<Timer> Timer1;

  const ResultsInterpreter& interpreter() const { return interpreter_; }
  // Back to its state at start-up: no retained level, every verdict "...",
  // no conclusion.
  void Clear();

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  void Timer1Timer();

  const CandidateResults& results_;
  std::function<bool()> vcmTaken_;
  ResultsInterpreter interpreter_;
};

}  // namespace condora
