// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>

#include <vector>

namespace condora {

// Where the tests hand their result messages: the examiner link in the
// program, a recorder in tests.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Sends one message to the examiner console, or drops it when none is
  // connected.
  virtual void SendToExaminer(const QByteArray& text) = 0;
};

// Keeps every message, in order.
class RecordingSink : public MessageSink {
 public:
  void SendToExaminer(const QByteArray& text) override { sent.push_back(text); }
  std::vector<QByteArray> sent;
};

}  // namespace condora
