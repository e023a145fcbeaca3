// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <cstdint>

namespace condora {

// Windows virtual-key codes of the keys the tests read. Letters are their
// upper-case ASCII codes, as on Windows.
namespace vk {
constexpr int A = 0x41;
constexpr int L = 0x4C;
constexpr int M = 0x4D;
constexpr int O = 0x4F;
constexpr int P = 0x50;
constexpr int Q = 0x51;
constexpr int S = 0x53;
constexpr int Z = 0x5A;
}  // namespace vk

// "Is the key with this virtual-key code down at this moment", as the tests
// poll it from their timer ticks.
class KeyState {
 public:
  virtual ~KeyState() = default;
  virtual bool IsKeyDown(int virtualKey) const = 0;
  // When the key last went down, in microseconds on the Clock's time base:
  // the press's own time stamp where the window system gives one. Only
  // meaningful while IsKeyDown() is true.
  virtual std::int64_t PressedAtMicros(int virtualKey) const = 0;
};

}  // namespace condora
