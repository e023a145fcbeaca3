// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "settings/Calibration.h"
#include "settings/StationSettings.h"
#include "widgetkit/StationWindow.h"

class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace condora {

class InputChannels;
class Platform;
class Timer;

// "Condora Parametres": the administrator's settings and calibration window.
// Its nineteen edit boxes are the station settings' only copy in memory:
// loaded from the settings file once, when the window is created, and
// written back by "Sauvegarder". It also shows the eight channel readouts
// live and captures the calibration bounds of the four analogue controls.
class TForm3 : public StationWindow {
 public:
  TForm3(Platform& platform, const QString& settingsPath, InputChannels& channels);
  ~TForm3() override;

  void FormCreate();     // loads the settings file into Edit1 .. Edit19
  void Button1Click();   // "Sauvegarder"
  void Button2Click();   // "Annuler"
  void Button3Click();   // "Min", lever 1
  void Button4Click();   // "Max", lever 1
  void Button5Click();   // "Min", lever 2
  void Button6Click();   // "Max", lever 2
  void Button7Click();   // "Min", car 1 control
  void Button8Click();   // "Max", car 1 control
  void Button9Click();   // "Min", car 2 control
  void Button10Click();  // "Max", car 2 control
  void Button15Click();  // "Appuyez ensuite": ends the capture
  void Timer1Timer();    // the capture's live figure
  void Timer2Timer();    // the voltage display

  // The examiner link as the station runs it: what the window says of it,
  // and how the administrator gives it the centre's key file.
  struct ExaminerLinkControl {
    std::function<QString()> status;   // on or off, secured or plain
    std::function<QString()> keyFile;  // the key file in use, if any
    // Uses this key file (empty: none) from now on; empty, or why not.
    std::function<QString(const QString& keyFile)> useKeyFile;
  };
  void SetExaminerLinkControl(ExaminerLinkControl control);
  // Shows the link's state as it is now.
  void ShowLinkStatus();
  void LinkButtonClick();  // "Liaison examinateur...": opens the link's box
  void UseKeyClick();      // the box's "Utiliser cette clé"
  void NoKeyClick();       // the box's "Sans clé"

  // Edit<n>, n from 1 to 19.
  QLineEdit* Edit(int n) const { return edits_[std::size_t(n - 1)]; }
  const CalibrationCapture& capture() const { return capture_; }

  QLabel* Label1;  // "IP Serveur : " (hidden)
  QLabel* Label2;  // "Port Serveur : " (hidden)
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label21;
  QLabel* Label22;
  QLineEdit* Edit1;  // hidden
  QLineEdit* Edit2;  // hidden
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QLineEdit* Edit7;
  QLineEdit* Edit8;
  QLineEdit* Edit9;
  QLineEdit* Edit10;
  QLineEdit* Edit11;
  QLineEdit* Edit12;
  QLineEdit* Edit13;
  QLineEdit* Edit14;
  QLineEdit* Edit15;
  QLineEdit* Edit16;
  QLineEdit* Edit17;
  QLineEdit* Edit18;
  QLineEdit* Edit19;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  QPushButton* Button8;
  QPushButton* Button9;
  QPushButton* Button10;
  // The voltage display and its labels, channels 1 to 4 on the left and 5 to
  // 8 on the right.
  QGroupBox* GroupBox2;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label16;
  QLabel* Label17;
  QLabel* Label18;
  QLabel* Label19;
  QLabel* Label20;
  // The calibration box, open during a capture.
  QGroupBox* GroupBox1;
  QLabel* Label10;  // "Tournez  dans la position"
  QLabel* Label11;  // "MINIMUM" or "MAXIMUM"
  QLabel* Label12;  // the live figure
  QPushButton* Button15;
  // The examiner link: its state under the buttons, and its box.
  QLabel* linkStatus;
  QPushButton* linkButton;
  QDialog* linkBox = nullptr;
  QLabel* linkBoxStatus = nullptr;
  QLineEdit* linkKeyFile = nullptr;
  QLabel* linkProblem = nullptr;
  std::unique_ptr<Timer> Timer1;  // 250 ms, while a capture is open
  std::unique_ptr<Timer> Timer2;  // 500 ms, from creation to the end

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OpenCapture(int button);
  void UseKeyFile(const QString& path);

  Platform& platform_;
  QString settingsPath_;
  InputChannels& channels_;
  std::array<QLineEdit*, kSettingCount> edits_{};
  StationSettingsTexts loaded_;  // the texts as read from the file
  std::array<QLabel*, 8> displayLabels_{};
  CalibrationCapture capture_;
  ExaminerLinkControl link_;
};

}  // namespace condora
