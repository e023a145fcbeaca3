// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <optional>

namespace condora {

// The eight channel readouts of the external input box (channels 1 to 8),
// each the channel's latest voltage in millivolts as decimal text, "0" at
// start-up and kept until the program ends.
//
// This is also the input box reader's way in: a reader writes each channel's
// latest value through SetReadout, on the UI thread (a reader that samples on
// a thread of its own hands its values over to the UI thread first). The
// station ships no reader, so unless one is given the readouts, every readout
// stays "0".
class InputChannels {
 public:
  static constexpr int kChannelCount = 8;

  virtual ~InputChannels() = default;
  virtual QString Readout(int channel) const = 0;
  virtual void SetReadout(int channel, const QString& millivolts) = 0;
};

// The channel a control's channel field names: exactly one of the texts "1"
// to "8"; anything else (a blank, a leading zero, a sign, a space) names none.
std::optional<int> ResolveChannel(const QString& field);

}  // namespace condora
