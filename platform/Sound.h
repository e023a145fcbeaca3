// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <functional>

namespace condora {

// One sound device, as a window owns it: plays a WAV file without waiting for
// its end. A file that cannot be found or played is reported through
// `onFailure`, at once or later, on the UI thread; a machine without an audio
// device plays nothing and reports nothing.
class SoundPlayer {
 public:
  using Failure = std::function<void(const QString& message)>;

  virtual ~SoundPlayer() = default;
  // `path` is relative to the working directory, resolved without regard to
  // case when the exact name is missing. Playing again first closes the sound
  // still open.
  virtual void Play(const QString& path, Failure onFailure) = 0;
  // Finds and loads the file ahead of its first Play, which then only starts
  // it: a timed sound should not wait for a file lookup and a decoder. A file
  // that is missing here is reported by Play as usual.
  virtual void Prepare(const QString& path) = 0;
  // Stops and releases the sound that is open, if any.
  virtual void Close() = 0;
};

}  // namespace condora
