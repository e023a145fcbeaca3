// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QLabel>
#include <QString>

#include <array>
#include <functional>

#include "app/AdminCode.h"
#include "link/ExaminerLink.h"
#include "settings/InputChannels.h"
#include "widgetkit/StationWindow.h"

class QPlainTextEdit;
class QPushButton;

namespace condora {

class AdminCode;
class PictureBox;
class Platform;

// The address the product label opens.
inline constexpr char kProductPage[] = "https://www.condora.fr/";

// The product label: blue, red under the pointer, opens the product page.
class ProductLabel : public QLabel {
 public:
  ProductLabel(const QString& text, QWidget* parent, std::function<void()> onClick);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;     // Label14MouseMove
  void leaveEvent(QEvent* event) override;              // Label14MouseLeave
  void mouseReleaseEvent(QMouseEvent* event) override;  // Label14Click

 private:
  std::function<void()> onClick_;
};

// The main menu "Condora": opens the four tests and the results window, and
// carries, out of sight, the developer area: the examiner link's log, the
// settings gate, the link test button and the eight channel readouts.
class TForm1 : public StationWindow, public InputChannels {
 public:
  TForm1(Platform& platform, const AdminCode& adminCode);
  ~TForm1() override;

  // The windows the buttons open, once they exist.
  struct Windows {
    StationWindow* voiture;      // TForm2
    StationWindow* parametres;   // TForm3
    StationWindow* chronoscope;  // TForm4
    StationWindow* vcm;          // TForm5
    StationWindow* lahy;         // TForm6
    StationWindow* resultats;    // TForm7
  };
  void SetWindows(const Windows& windows) { windows_ = windows; }

  // Enables "RESULTATS"; it stays enabled until the program ends.
  void EnableResults();

  // InputChannels: the readouts Label3 (channel 1) to Label10 (channel 8).
  QString Readout(int channel) const override;
  void SetReadout(int channel, const QString& millivolts) override;

  // What the examiner link receives: logged in Memo1, then handed to the
  // command handler.
  void ServerSocketClientRead(const QByteArray& text);
  void SetCommandHandler(std::function<void(const QByteArray&)> handler) {
    commandHandler_ = std::move(handler);
  }

  void Button1Click();  // "Tourneur de Lahy"
  void Button2Click();  // "Chronoscope"
  void Button3Click();  // "Voiture"
  void Button4Click();  // "VCM"
  void Button5Click();  // "Parametres": the settings gate
  void Button6Click();  // "Send"
  void Button7Click();  // "RESULTATS"
  void Label14Click();

  PictureBox* Image1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  ProductLabel* Label14;
  QLabel* Label17;
  QLabel* Label2;  // "Boitier non branche ou port USB incorrect!"
  QPlainTextEdit* Memo1;
  std::array<QLabel*, kChannelCount> channelLabels;  // Label3 .. Label10
  ExaminerLink ServerSocket;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CheckAdminCode(const QString& typed);

  Platform& platform_;
  const AdminCode& adminCode_;
  AttemptThrottle throttle_;
  bool checkingCode_ = false;
  Windows windows_{};
  std::function<void(const QByteArray&)> commandHandler_;
};

}  // namespace condora
