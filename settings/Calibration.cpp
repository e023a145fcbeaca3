// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/Calibration.h"

#include "settings/InputChannels.h"

namespace condora {

// Chooses the channel a calibration capture follows and the field it fills, and builds the voltage
// caption.
void CalibrationCapture::Open(const CaptureButton& button, const QString& channelFieldText) {
  if (const std::optional<int> channel = ResolveChannel(channelFieldText)) {
    source_ = channel;
  }
  target_ = button.boundField;
}

// Appended after the substitution, so a "%1" inside the readout stays untouched.
QString VoltageDisplayText(int channel, const QString& readout) {
  return QStringLiteral("P%1 : ").arg(channel) + readout;
}

}  // namespace condora
