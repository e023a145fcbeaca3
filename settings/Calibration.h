// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <array>
#include <optional>

namespace condora {

// One of the eight Min/Max buttons of the settings window: the edit box
// holding its control's channel number and the bound field it fills (both as
// edit box numbers, Edit<n>), and whether it takes the maximum.
struct CaptureButton {
  int channelField;
  int boundField;
  bool maximum;
};

// Button3 to Button10, in that order: Min and Max of lever 1, lever 2, the
// car 1 control and the car 2 control.
inline constexpr std::array<CaptureButton, 8> kCaptureButtons = {{
    {4, 10, false},
    {4, 11, true},
    {5, 12, false},
    {5, 13, true},
    {6, 14, false},
    {6, 15, true},
    {7, 16, false},
    {7, 17, true},
}};

// The capture of a calibration bound: the channel whose readout the
// calibration box follows (the source) and the bound field that receives the
// figure (the target). Both are none at first and both are kept when a
// capture ends, for as long as the window lives.
class CalibrationCapture {
 public:
  // Opens a capture for `button`: the source becomes the channel that the
  // channel field's text names, when it names one (exactly "1" to "8");
  // otherwise the source stays what it was. The target becomes the button's
  // bound field.
  void Open(const CaptureButton& button, const QString& channelFieldText);

  std::optional<int> source() const { return source_; }
  std::optional<int> target() const { return target_; }

 private:
  std::optional<int> source_;
  std::optional<int> target_;
};

// The voltage display's caption for a channel: "P<n> : " then its readout.
QString VoltageDisplayText(int channel, const QString& readout);

}  // namespace condora
