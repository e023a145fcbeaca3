// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <memory>

#include "tests/coordination/CoordinationRun.h"
#include "widgetkit/StationWindow.h"
#include "widgetkit/TestContext.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace condora {

class PictureBox;
class SoundPlayer;
class Timer;

// The "Condora - Coordination" window: two lanes, each a road seen from above
// that bends on its programme and a car the candidate keeps on it, car 1 with
// A/Z and car 2 with O/P. Counts and times the exits, reports them to the
// examiner every second and, at the end of a scored run, deposits the scores.
class TForm2 : public StationWindow {
 public:
  explicit TForm2(const TestContext& context);
  ~TForm2() override;

  // Prepares and starts a run ("Demarrer", "govoiture", "testvoiture").
  void StartRun();
  // Stops the run, closes the sound device and closes the window
  // ("Quitter", "closevoiture").
  void CloseTest();
  // Sound on / off for the exits ("soundregulate").
  void ToggleSound();
  // Arms the end of a trial run, 30 s from the first arming; a pending end
  // stays as it is ("testvoiture", after StartRun).
  void ArmTrialEnd();
  // Ends a run under way where it stands, scored or trial, as a trial's end
  // does: nothing deposited, no more reports, no "vtrfin"; the window stays
  // open, ready for a new start (the next candidate's).
  void AbandonRun();

  void Button1Click();  // "Demarrer"
  void Button5Click();  // "Quitter"

  const coordination::CoordinationRun& run() const { return run_; }

  QGroupBox* GroupBox1;  // "Voiture 1"
  PictureBox* Image1;    // road 1
  PictureBox* Image2;    // car 1
  QLabel* Label4;        // "SORTIE DE ROUTE" of car 1
  QGroupBox* GroupBox2;  // "Voiture 2"
  PictureBox* Image3;    // road 2
  PictureBox* Image4;    // car 2
  QLabel* Label5;        // "SORTIE DE ROUTE" of car 2
  QLabel* Label12;
  QLabel* Label13;
  QPushButton* Button1;  // "Demarrer"
  QPushButton* Button5;  // "Quitter"
  QFrame* Panel1;        // the end panel
  PictureBox* Image5;
  // Diagnostic readouts, out of sight: the clock, the off-road times of
  // car 1 and car 2, the total exits.
  QLabel* Label1;
  QLabel* Label6;
  QLabel* Label8;
  QLabel* Label7;

  std::unique_ptr<SoundPlayer> MediaPlayer2;
  std::unique_ptr<Timer> Timer1;        // run tick
  std::unique_ptr<Timer> Timer2;        // steering tick
  std::unique_ptr<Timer> Timer3;        // off-road time of car 2
  std::unique_ptr<Timer> Timer4;        // off-road time of car 1
  std::unique_ptr<Timer> Timer5;        // report to the examiner
  std::unique_ptr<Timer> TimerForTest;  // end of a trial run

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  void Timer4Timer();
  void Timer5Timer();
  void TimerForTestTimer();

  void EndScoredRun();
  void PlayExitSound();
  void ShowRoads();
  void ShowCars();
  void ShowFigures();

  TestContext context_;
  coordination::CoordinationRun run_;
  // A sound that cannot be played is reported once per run, not at every
  // exit: a station without sound stays usable.
  bool soundFailureReported_ = false;
};

}  // namespace condora
