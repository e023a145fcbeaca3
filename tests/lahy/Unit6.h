// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <memory>

#include "tests/lahy/LahyCanvas.h"
#include "tests/lahy/LahyRun.h"
#include "widgetkit/StationWindow.h"
#include "widgetkit/TestContext.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace condora {

class PictureBox;
class SoundPlayer;
class Timer;

// The "Condora - Lahy" window: the candidate steers the red dot with Q, S, L
// and M along the black contour from the left disc to the end disc, a red
// trace following it; leaving the path is an error, sounded by the horn.
class TForm6 : public StationWindow {
 public:
  explicit TForm6(const TestContext& context);
  ~TForm6() override;

  // Starts a run from the window: the picture cleaned of earlier traces,
  // "Demarrer" disabled, "START!" for five seconds.
  void Button1Click();
  // Stops the tracking tick and closes the window.
  void Button2Click();
  // Starts a run remotely: the trace and "Demarrer" stay as they are.
  void StartRun();
  // Closes the sound device and the window; the tracking tick goes on, so a
  // run in progress still counts and completes in the hidden window.
  void CloseTest();
  // Hides the end picture, then shows the window.
  void ShowTest();
  // Closes the window and shows it again, which abandons a run in progress.
  void RefreshTest();
  // Erases the trace of earlier runs from the picture, as at start-up.
  void ClearTrace();
  // Ends a run under way where it stands, shown or hidden: nothing more is
  // counted, deposited or sent, and the error count starts again.
  void AbandonRun();

  const LahyRun& run() const { return run_; }
  const LahyCanvas& canvas() const { return canvas_; }

  PictureBox* Image1;  // the contour picture, with the trace
  PictureBox* Image2;  // the dot
  PictureBox* Image3;  // traffic light, green: on the path
  PictureBox* Image4;  // traffic light, red: off the path
  PictureBox* Image5;  // the end picture
  QLabel* Label14;     // the instruction line
  QLabel* Label12;
  QLabel* Label13;
  QPushButton* Button1;  // "Demarrer"
  QPushButton* Button2;  // "Quitter"
  std::unique_ptr<SoundPlayer> MediaPlayer1;
  std::unique_ptr<Timer> Timer1;  // the 40-ms tracking tick
  std::unique_ptr<Timer> Timer2;  // clears "START!" after 5 s

  // The diagnostic readouts, never shown.
  QGroupBox* GroupBox1;
  QLabel* Label4;   // error count
  QLabel* Label5;   // error time
  QLabel* Label8;   // mean error time
  QLabel* Label9;   // total time
  QLabel* Label1;   // the colour last sampled
  QLabel* Label10;  // the dot's top
  QLabel* Label11;  // the dot's left

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  void Timer1Timer();
  void Timer2Timer();
  void EndRun(const LahyScores& scores);
  void PlayErrorSound();
  void SetInstruction(const QString& text);
  void ShowReadouts();

  TestContext context_;
  LahyCanvas canvas_;
  LahyRun run_;
  // A sound that cannot be played is reported once per run, not at every
  // error, so that a station without sound stays usable.
  bool soundFailureReported_ = false;
};

}  // namespace condora
