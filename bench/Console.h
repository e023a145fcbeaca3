// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "link/MessageReader.h"

namespace bench {

using condora::LinkMessage;
using condora::MessageReader;

// The bench's examiner console: one TCP connection to the station on
// 127.0.0.1. A thread of its own blocks on the socket and stamps every
// segment the moment it is read, so the arrival times do not depend on what
// the bench is busy with; the messages are cut out of the stream and queued.
class Console {
 public:
  Console() = default;
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Connects to the station's link on 127.0.0.1; false after `timeoutMs`.
  // Where the system lets it, the reader blocks at the lowest real-time
  // priority: whatever else keeps the processors busy, other programs or the
  // bench's own load, delays neither its wake-up nor, since it does not spin,
  // a station at normal priority. Elsewhere it spins at idle priority while
  // a message is due.
  bool Connect(quint16 port, int timeoutMs);
  void Disconnect();

  // Sends one command word and returns when it has left, with that moment.
  // Commands are spaced apart so the station reads each one alone (two in
  // one read would be one unknown text).
  std::int64_t Command(const QByteArray& word);

  // The next message, waiting until `deadlineNs` at most.
  std::optional<LinkMessage> Next(std::int64_t deadlineNs);
  // The next message of `kind`, dropping the others; nullopt at the deadline.
  std::optional<LinkMessage> NextOf(const QByteArray& kind, std::int64_t deadlineNs);
  // Drops every message received so far.
  void Drain();

  // Between these two moments the reader spins on the socket instead of
  // sleeping in poll(), so a message due then is stamped without the
  // thread's wake-up latency (a tenth of a millisecond or more on an idle
  // machine). Outside them it sleeps.
  void SpinBetween(std::int64_t fromNs, std::int64_t untilNs);

 private:
  void Run(quint16 port);

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<std::int64_t> spinFromNs_{0};
  std::atomic<std::int64_t> spinUntilNs_{0};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<LinkMessage> inbox_;
  std::optional<QByteArray> outgoing_;
  std::int64_t sentAtNs_ = 0;
  bool connectDone_ = false;
  bool sentDone_ = false;
  std::int64_t lastCommandNs_ = 0;
};

}  // namespace bench
