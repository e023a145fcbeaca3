// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

#include "console/ReconnectBackoff.h"
#include "link/Commands.h"
#include "platform/Platform.h"

namespace condora::console {

class LinkSocket;

// The console's connection to one station: connects, and after every failure
// or loss tries again by itself, waiting 1 s, then 2, 4, 8, 16 and at most
// 30 s between attempts (back to 1 s once connected). Sends command words,
// each alone: the station reads whatever bytes its connection holds as one
// command, so a word is never sent less than kCommandGapMs after the one
// before it, and words asked for sooner wait their turn.
//
// A station serves one console at a time and closes any other connection at
// once, with nothing sent. A connection therefore counts as held only once it
// has stayed open for kHoldConfirmMs or brought bytes; one closed by the
// station before that means the station is busy with another console, and
// is tried again every kBusyRetryMs.
class StationConnection {
 public:
  enum class State {
    kStopped,     // not asked to connect
    kConnecting,  // an attempt is under way, or a new connection not yet known held
    kConnected,   // held: this console is the one the station serves
    kWaiting,     // the next attempt is due in retryInMs()
  };

  static constexpr int kCommandGapMs = 300;
  // An attempt that neither succeeds nor fails within this is dropped.
  static constexpr int kConnectTimeoutMs = 5000;
  // Between the close and the new attempt of Reconnect().
  static constexpr int kReconnectPauseMs = 500;
  // A new connection the station has not closed within this is held.
  static constexpr int kHoldConfirmMs = 1000;
  // Between two attempts on a station that serves another console.
  static constexpr int kBusyRetryMs = 5000;

  StationConnection(Platform& platform, std::unique_ptr<LinkSocket> socket);
  ~StationConnection();
  StationConnection(const StationConnection&) = delete;
  StationConnection& operator=(const StationConnection&) = delete;

  // Connects to the station and keeps connected until Stop().
  void Start(const QString& host, quint16 port);
  void Stop();
  // Drops the connection and connects again after kReconnectPauseMs, with
  // the backoff starting over.
  void Reconnect();

  // Queues a command word; false (and nothing queued) when not connected.
  bool Send(Command command);
  // Reads the station's bytes, or leaves them in the network for now.
  void SetReading(bool on);

  State state() const { return state_; }
  // Failed attempts since the last connection.
  int failures() const { return backoff_.failures(); }
  // While waiting: the milliseconds left before the next attempt.
  int retryInMs() const;
  // Why the last attempt failed or the connection was lost.
  const QString& lastError() const { return lastError_; }
  // Whether the last attempt found the station serving another console.
  bool busy() const { return busy_; }
  // Whether the last attempt reached a station that did not prove it holds
  // the centre's key: nothing it sent was taken.
  bool unrecognised() const { return unrecognised_; }
  // Words queued and not sent yet.
  int pendingCommands() const { return int(queue_.size()); }

  // Everything the station sends, with its arrival moment, in order.
  std::function<void(const QByteArray& bytes)> onReceived;
  std::function<void()> onStateChanged;
  // A word has left for the station.
  std::function<void(Command command)> onSent;
  // Words still queued when the connection was lost.
  std::function<void(Command command)> onDropped;

 private:
  void Attempt();
  void Connected();
  void Held();
  void Closed(const QString& reason);
  void Unproven();
  // The attempt failed or the connection was lost: tried again after
  // `retryDelayMs`.
  void Lost(const QString& error, int retryDelayMs, bool busy, bool unrecognised);
  void SendDue();
  void SetState(State state);
  void DropQueue();

  Platform& platform_;
  std::unique_ptr<LinkSocket> socket_;
  std::unique_ptr<Timer> retry_;
  std::unique_ptr<Timer> connectTimeout_;
  std::unique_ptr<Timer> gap_;
  std::unique_ptr<Timer> hold_;
  QString host_;
  quint16 port_ = 0;
  State state_ = State::kStopped;
  ReconnectBackoff backoff_;
  Ticks retryAt_ = 0;
  QString lastError_;
  bool busy_ = false;
  bool unrecognised_ = false;
  // Connected at the socket, not yet known held.
  bool onTrial_ = false;
  std::deque<Command> queue_;
  bool sentOnce_ = false;
  Ticks lastSentAt_ = 0;
};

}  // namespace condora::console
