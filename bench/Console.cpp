// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/Console.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <sched.h>

#include "bench/Load.h"
#include "bench/MonoClock.h"

namespace bench {

namespace {

// The station reads whatever its connection holds as one command: words sent
// closer than this could be read together.
constexpr std::int64_t kCommandGapNs = 300'000'000;
// How long the reader blocks before looking for a command to send.
constexpr int kPollMs = 2;
// The lowest real-time priority, below the station's own.
constexpr int kReaderPriority = 1;

}  // namespace

Console::~Console() { Disconnect(); }

bool Console::Connect(quint16 port, int timeoutMs) {
  Disconnect();
  stop_ = false;
  {
    std::lock_guard lock(mutex_);
    connectDone_ = false;
    inbox_.clear();
  }
  thread_ = std::thread([this, port] { Run(port); });
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs + 1000),
                    [this] { return connectDone_; });
  return connected_;
}

void Console::Disconnect() {
  stop_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
  connected_ = false;
}

void Console::Run(quint16 port) {
  // Without real-time priority the reader spins while a message is due. At
  // idle priority it gives way at once to any other thread that wakes on its
  // processor, the station's above all, instead of holding it back by a
  // scheduler slice; but on a busy machine it waits for the processor.
  const bool blocks = SetThisThreadRealtime(kReaderPriority);
  if (!blocks) {
    sched_param idle{};
    sched_setscheduler(0, SCHED_IDLE, &idle);  // this thread only
  }
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  const bool ok = socket.waitForConnected(3000);
  if (ok) {
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  }
  {
    std::lock_guard lock(mutex_);
    connected_ = ok;
    connectDone_ = true;
  }
  changed_.notify_all();
  if (!ok) {
    return;
  }

  MessageReader stream;
  while (!stop_) {
    std::optional<QByteArray> out;
    {
      std::lock_guard lock(mutex_);
      out.swap(outgoing_);
    }
    if (out) {
      socket.write(*out);
      socket.flush();
      const std::int64_t sent = NowNs();
      {
        std::lock_guard lock(mutex_);
        sentAtNs_ = sent;
        sentDone_ = true;
      }
      changed_.notify_all();
    }
    const std::int64_t now = NowNs();
    const bool spin = !blocks && now >= spinFromNs_ && now < spinUntilNs_;
    if (socket.waitForReadyRead(spin ? 0 : kPollMs)) {
      const std::int64_t arrival = NowNs();
      stream.Feed(socket.readAll(), std::chrono::nanoseconds(arrival));
      std::vector<LinkMessage> messages = stream.Take();
      if (!messages.empty()) {
        {
          std::lock_guard lock(mutex_);
          for (LinkMessage& m : messages) {
            inbox_.push_back(std::move(m));
          }
        }
        changed_.notify_all();
      }
    } else if (socket.state() != QAbstractSocket::ConnectedState) {
      break;
    }
  }
  socket.abort();
  connected_ = false;
  changed_.notify_all();
}

void Console::SpinBetween(std::int64_t fromNs, std::int64_t untilNs) {
  spinUntilNs_ = 0;
  spinFromNs_ = fromNs;
  spinUntilNs_ = untilNs;
}

std::int64_t Console::Command(const QByteArray& word) {
  const std::int64_t earliest = lastCommandNs_ + kCommandGapNs;
  if (NowNs() < earliest) {
    SleepUntilNs(earliest);
  }
  std::unique_lock lock(mutex_);
  if (!connected_) {
    return 0;
  }
  sentDone_ = false;
  outgoing_ = word;
  changed_.wait_for(lock, std::chrono::seconds(2), [this] { return sentDone_ || !connected_; });
  lastCommandNs_ = sentDone_ ? sentAtNs_ : NowNs();
  return sentDone_ ? sentAtNs_ : 0;
}

std::optional<LinkMessage> Console::Next(std::int64_t deadlineNs) {
  std::unique_lock lock(mutex_);
  while (inbox_.empty()) {
    const std::int64_t left = deadlineNs - NowNs();
    if (left <= 0 || (!connected_ && inbox_.empty())) {
      return std::nullopt;
    }
    changed_.wait_for(lock, std::chrono::nanoseconds(std::min<std::int64_t>(left, 50'000'000)));
  }
  LinkMessage m = std::move(inbox_.front());
  inbox_.pop_front();
  return m;
}

std::optional<LinkMessage> Console::NextOf(const QByteArray& kind, std::int64_t deadlineNs) {
  while (auto m = Next(deadlineNs)) {
    if (m->kind == kind) {
      return m;
    }
  }
  return std::nullopt;
}

void Console::Drain() {
  std::lock_guard lock(mutex_);
  inbox_.clear();
}

}  // namespace bench
