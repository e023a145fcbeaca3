// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <array>
#include <memory>

#include "platform/Timer.h"
#include "tests/vcm/VcmSeries.h"
#include "widgetkit/StationWindow.h"
#include "widgetkit/TestContext.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace condora {

class PictureBox;

// The "Condora - VCM" window: five road photographs flashed for two seconds
// each, a question panel after each, the end picture and the score. Its
// timers are the sequencer; the scoring is VcmSeries'.
class TForm5 : public StationWindow {
 public:
  explicit TForm5(const TestContext& context);
  ~TForm5() override;

  // The examiner's operations (and the buttons that share them).
  void StartRun();     // a series started without "Demarrer test": VCMTaken untouched
  void ShowExample();  // one photograph, then its correction
  void CloseTest();    // closes the window
  // For the next candidate: the test no longer counts as taken.
  void ForgetTaken();
  // Ends a series under way where it stands: no photograph more, nothing
  // deposited or sent; the window stays open, ready for a new start.
  void AbandonRun();

  void Button1Click();  // "Demarrer test"
  void Button2Click();  // "OK" of the test: scores the answer, moves on
  void Button4Click();  // "OK" of the example: shows the correction
  void Button5Click();  // "Quitter"
  void BitBtn1Click() { ToggleCategory(vcm::kTrafficLights); }
  void BitBtn2Click() { ToggleCategory(vcm::kRoadSigns); }
  void BitBtn3Click() { ToggleCategory(vcm::kCyclists); }
  void BitBtn4Click() { ToggleCategory(vcm::kVehicles); }
  void BitBtn5Click() { ToggleCategory(vcm::kPedestrians); }

  void Timer1Timer();     // opens the question panel
  void Timer2Timer();     // end of the warning before a test photograph
  void Timer3Timer();     // shows the test photograph
  void Timer4Timer();     // hides it, enables "OK"
  void Timer5Timer();     // end of the warning before the example photograph
  void Timer6Timer();     // shows the example photograph
  void Timer7Timer();     // hides it, enables the example's "OK"
  void MenuTimerTimer();  // the test counts as taken

  const vcm::VcmSeries& series() const { return series_; }
  // The boxes as they are ticked now.
  vcm::Marks TickedBoxes() const;

  // How long a photograph, of the test or the example, stays visible (ms).
  int exposureTime = vcm::kExposureMs;
  // The example's key, set when the example starts.
  QString exampleKey;
  // Set once a test started with "Demarrer test" has run for 15 s, or once
  // any series has reached its end; read by the results window.
  bool VCMTaken = false;

  QFrame* Panel1;
  // Image01 .. Image15: the photographs, each loaded when first shown.
  std::array<PictureBox*, vcm::kPictureCount> images;
  PictureBox* Image1;                                      // the example photograph
  QLabel* Label2;                                          // "Attention! Une image va apparaitre"
  QGroupBox* GroupBox1;                                    // the question panel
  std::array<QCheckBox*, vcm::kCategoryCount> checkBoxes;  // CheckBox1 .. CheckBox5
  std::array<PictureBox*, vcm::kCategoryCount> icons;      // the category icons
  std::array<QPushButton*, vcm::kCategoryCount> bitBtns;   // BitBtn1 .. BitBtn5
  QPushButton* Button2;                                    // "OK" of the test
  QPushButton* Button4;                                    // "OK" of the example
  PictureBox* FinImage;
  QPushButton* Button1;  // "Demarrer test"
  QPushButton* Button5;  // "Quitter"
  // The examiner group "TO PUT IN SERVER SCREEN", beside the window's area
  // and never shown, with the last series' figures.
  QGroupBox* GroupBox2;
  QLabel* Label4;   // errors
  QLabel* Label6;   // omissions
  QLabel* Label12;  // total seconds
  // Its two buttons are not connected: the examiner reaches the example and
  // the start through ShowExample and StartRun.
  QPushButton* Button3;  // "Exemple"
  QPushButton* Button6;  // "Arreter test"

  std::unique_ptr<Timer> Timer1;
  std::unique_ptr<Timer> Timer2;
  std::unique_ptr<Timer> Timer3;
  std::unique_ptr<Timer> Timer4;
  std::unique_ptr<Timer> Timer5;
  std::unique_ptr<Timer> Timer6;
  std::unique_ptr<Timer> Timer7;
  std::unique_ptr<Timer> MenuTimer;

 protected:
  void FormClose() override;

 private:
  void BuildQuestionPanel();
  void BuildExaminerGroup();
  // Runs `handler` on every click of `button`, reporting what it throws.
  void Connect(QPushButton* button, void (TForm5::*handler)());
  // What both starts do once the local one has done its own part.
  void BeginSeries();
  // Shows the warning before the next photograph, or ends the series.
  void RunSequencer();
  void EndSeries();
  void ToggleCategory(int category);
  void SetCaptionColors(const QColor& color);
  void UntickBoxes();
  void HideTestPictures();
  // Photograph `number` (1 to 15), loaded from the program's resources the
  // first time it is needed.
  PictureBox* LoadedPicture(int number);

  TestContext context_;
  vcm::VcmSeries series_;
};

}  // namespace condora
