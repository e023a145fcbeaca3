// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <array>
#include <functional>
#include <memory>

#include "tests/chronoscope/ChronoscopeRun.h"
#include "tests/chronoscope/StationRandom.h"
#include "widgetkit/StationWindow.h"
#include "widgetkit/TestContext.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace condora {

class PictureBox;
class SoundPlayer;
class Timer;

// The "Condora - Chronoscope" window: 17 lights and horn sounds, answered
// with P and A, timed from the stimulus onset to the key press.
class TForm4 : public StationWindow {
 public:
  explicit TForm4(const TestContext& context);
  ~TForm4() override;

  // The operations the examiner's commands call.
  void StartRun(int mode);  // a run started by the examiner, in mode 1 or 2
  void CloseTest();
  void SoundTest();   // the horn once
  void VisualTest();  // light place 1 for a second
  // Ends a run under way, or one between its two ends, where it stands:
  // nothing more is presented, deposited or sent; the window stays open.
  void AbandonRun();

  void Button1Click();  // "Demarrer"
  void Button2Click();  // "Test visuel"
  void Button3Click();  // "Test son"
  void Button4Click();  // "Retour debut"
  void Button5Click();  // "Precedent"
  void Button6Click();  // "Suivant"
  void Button7Click();  // "Quitter"

  const ChronoscopeRun& run() const { return run_; }
  const StationRandom& random() const { return random_; }

  // Called whenever the window says that the station has no audio output
  // (when it opens and on "Test son"), to tell the examiner too.
  void SetNoSoundNotice(std::function<void()> notice) { noSoundNotice_ = std::move(notice); }

  QFrame* Panel1;
  std::array<PictureBox*, 6> lightPlaces;  // Image1 .. Image6
  PictureBox* Image1;
  PictureBox* Image5;
  QLabel* Label7;        // "Attention! Le test va commencer"
  PictureBox* Image7;    // the end picture
  QLabel* Label14;       // the sound instruction
  PictureBox* Image8;    // its loudspeaker icon
  QLabel* Label16;       // the light instruction
  PictureBox* Image9;    // its red disc icon
  QPushButton* Button1;  // "Demarrer"
  QPushButton* Button7;  // "Quitter"
  // "Aucune sortie audio : ...", under the instructions, clear of the
  // stimulus area: shown before a run (window opened, "Test son") on a
  // station with no audio output, hidden as a run starts.
  QLabel* NoSoundLabel;

  // The examiner group, never shown.
  QGroupBox* GroupBox1;
  QLabel* MeanLabel;
  QLabel* DeviationLabel;
  QLabel* AdditionsLabel;
  QLabel* MissedLabel;
  QLabel* TotalLabel;
  QLabel* Label10;   // step number
  QLabel* Label12;   // step stimulus
  QLineEdit* Edit1;  // programme file name, read by nothing
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;

  std::unique_ptr<Timer> Timer1;  // step sequencer
  std::unique_ptr<Timer> Timer2;  // ends a light
  std::unique_ptr<Timer> Timer3;  // hides the warning
  std::unique_ptr<Timer> Timer5;  // response polling, while a response window is open
  std::unique_ptr<Timer> Timer6;  // end of the run

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  void Timer5Timer();
  void Timer6Timer();

  void BuildExaminerGroup();
  void StartSequencer();
  void Connect(QPushButton* button, void (TForm4::*handler)());
  // Hides the warning, then shows or sounds what a sequencer tick presents.
  void Present(const std::optional<Presentation>& shown);
  void PlayHorn();
  void MarkPlaceOne();
  void ShowStatistics();
  void ShowStep();
  // Shows the no-audio line if the station has no audio output.
  void SayIfNoSound();

  TestContext context_;
  std::unique_ptr<SoundPlayer> horn_;
  StationRandom random_;
  ChronoscopeRun run_;
  // CONDORA_TIMING_TRACE set: each run's per-step onsets and reaction
  // times go to the standard error once the run is over, for the timing
  // benchmark; nothing is written while a run is timed.
  bool traceTiming_ = false;
  bool traceDue_ = false;
  std::function<void()> noSoundNotice_;
};

}  // namespace condora
