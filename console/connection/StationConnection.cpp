// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/connection/StationConnection.h"

#include <algorithm>

#include "console/connection/LinkSocket.h"

namespace condora::console {

// Keeps one station connection going: it connects, confirms that the connection holds, sends
// queued commands with a minimum gap, and schedules another attempt after a loss. Socket events
// and four timers drive it. A new connection is first on trial, and Held makes it usable once
// bytes arrive or the hold time passes. Failures go through Lost, which clears the queue and arms
// the retry timer. Stop ends the cycle until Start is called again.
StationConnection::StationConnection(Platform& platform, std::unique_ptr<LinkSocket> socket)
    : platform_(platform),
      socket_(std::move(socket)),
      retry_(platform.CreateTimer()),
      connectTimeout_(platform.CreateTimer()),
      gap_(platform.CreateTimer()),
      hold_(platform.CreateTimer()) {
  socket_->SetEvents({
      .connected = [this] { Connected(); },
      .closed = [this](const QString& reason) { Closed(reason); },
      .received =
          [this](const QByteArray& bytes) {
            // A busy station sends nothing: bytes prove the connection held.
            if (onTrial_) {
              Held();
            }
            // Held has run by now, so the receiver of the first bytes already finds the state
            // connected.
            if (onReceived) {
              onReceived(bytes);
            }
          },
      .unproven = [this] { Unproven(); },
  });
  retry_->SetHandler([this] {
    retry_->Stop();
    Attempt();
  });
  connectTimeout_->SetInterval(kConnectTimeoutMs);
  connectTimeout_->SetHandler([this] {
    connectTimeout_->Stop();
    // Abort raises no event, so the loss is reported by hand. The trial has not begun at this
    // point, hence this counts as an ordinary failure and not as a busy station.
    socket_->Abort();
    Closed(QStringLiteral("pas de réponse du poste"));
  });
  gap_->SetHandler([this] { SendDue(); });
  hold_->SetInterval(kHoldConfirmMs);
  hold_->SetHandler([this] { Held(); });
}

StationConnection::~StationConnection() {
  // No callback may run into an owner that is going away.
  onReceived = nullptr;
  onStateChanged = nullptr;
  onSent = nullptr;
  onDropped = nullptr;
  socket_->Abort();
}

void StationConnection::Start(const QString& host, quint16 port) {
  // Clears the timers, queue and flags of an earlier target before the new address is stored.
  Stop();
  host_ = host;
  port_ = port;
  backoff_.Reset();
  Attempt();
}

void StationConnection::Stop() {
  retry_->Stop();
  connectTimeout_->Stop();
  hold_->Stop();
  onTrial_ = false;
  busy_ = false;
  unrecognised_ = false;
  socket_->Abort();
  DropQueue();
  SetState(State::kStopped);
}

void StationConnection::Reconnect() {
  if (state_ == State::kStopped) {
    return;
  }
  retry_->Stop();
  connectTimeout_->Stop();
  hold_->Stop();
  onTrial_ = false;
  socket_->Abort();
  DropQueue();
  backoff_.Reset();
  // The station must see this connection close before the new one opens:
  // it serves one console at a time and would turn the new one away.
  lastError_ = QStringLiteral("reconnexion demandée");
  retryAt_ = platform_.clock().NowTicks() + Ticks(kReconnectPauseMs);
  retry_->SetInterval(kReconnectPauseMs);
  retry_->Start();
  SetState(State::kWaiting);
}

void StationConnection::Attempt() {
  SetState(State::kConnecting);
  connectTimeout_->Start();
  socket_->ConnectTo(host_, port_);
}

// The state stays kConnecting during the trial, so Send refuses commands until Held.
void StationConnection::Connected() {
  connectTimeout_->Stop();
  onTrial_ = true;
  hold_->Start();
}

void StationConnection::Held() {
  hold_->Stop();
  onTrial_ = false;
  busy_ = false;
  unrecognised_ = false;
  // Reset here and not in Connected: an accepted connection may still be closed during its trial.
  backoff_.Reset();
  lastError_.clear();
  SetState(State::kConnected);
}

void StationConnection::Closed(const QString& reason) {
  if (state_ == State::kStopped) {
    return;
  }
  // Closed by the station before anything came: it serves another console.
  const bool busy = onTrial_;
  // A busy station is retried at a fixed delay, and NextDelayMs is not called for it, so the
  // backoff does not grow.
  Lost(busy ? QStringLiteral("Poste occupé par une autre console") : reason,
       busy ? kBusyRetryMs : backoff_.NextDelayMs(), busy, false);
}

void StationConnection::Unproven() {
  if (state_ == State::kStopped) {
    return;
  }
  Lost(QStringLiteral("Poste non reconnu (clé de la liaison)"), backoff_.NextDelayMs(), false,
       true);
}

void StationConnection::Lost(const QString& error, int retryDelayMs, bool busy, bool unrecognised) {
  if (state_ == State::kStopped) {
    return;
  }
  connectTimeout_->Stop();
  hold_->Stop();
  socket_->Abort();
  DropQueue();
  busy_ = busy;
  unrecognised_ = unrecognised;
  onTrial_ = false;
  lastError_ = error;
  // Kept beside the timer so that retryInMs can tell the time left.
  retryAt_ = platform_.clock().NowTicks() + Ticks(retryDelayMs);
  retry_->SetInterval(retryDelayMs);
  retry_->Start();
  // Comes last, so a state handler reads the new error, flags and retry time.
  SetState(State::kWaiting);
}

int StationConnection::retryInMs() const {
  if (state_ != State::kWaiting) {
    return 0;
  }
  // A timer that fires late would otherwise give a negative wait.
  return std::max(0, TickDiff(retryAt_, platform_.clock().NowTicks()));
}

bool StationConnection::Send(Command command) {
  if (state_ != State::kConnected) {
    return false;
  }
  queue_.push_back(command);
  SendDue();
  return true;
}

// Sends at most one command per call, then leaves the rest to the gap timer. A command queued 30
// ms after the last send waits kCommandGapMs - 30.
void StationConnection::SendDue() {
  gap_->Stop();
  if (queue_.empty() || state_ != State::kConnected) {
    return;
  }
  const Ticks now = platform_.clock().NowTicks();
  // Before the first send there is no earlier time to measure from, so the gap counts as already
  // elapsed. The last send time outlives a reconnection, and so does the spacing.
  const int since = sentOnce_ ? TickDiff(now, lastSentAt_) : kCommandGapMs;
  if (since < kCommandGapMs) {
    gap_->SetInterval(kCommandGapMs - since);
    gap_->Start();
    return;
  }
  const Command command = queue_.front();
  queue_.pop_front();
  // A refused write is treated as a lost connection: the remaining queue is dropped and a retry
  // scheduled.
  if (!socket_->Send(WordOf(command))) {
    Closed(QStringLiteral("envoi impossible"));
    return;
  }
  // Recorded before onSent runs, so a command sent from inside that callback still waits its gap.
  sentOnce_ = true;
  lastSentAt_ = now;
  if (onSent) {
    onSent(command);
  }
  if (!queue_.empty()) {
    gap_->SetInterval(kCommandGapMs);
    gap_->Start();
  }
}

void StationConnection::DropQueue() {
  gap_->Stop();
  std::deque<Command> dropped;
  // The callbacks walk a local copy, so one that changes queue_ cannot upset the loop.
  dropped.swap(queue_);
  for (Command command : dropped) {
    if (onDropped) {
      onDropped(command);
    }
  }
}

void StationConnection::SetState(State state) {
  if (state == state_) {
    return;
  }
  state_ = state;
  if (onStateChanged) {
    onStateChanged();
  }
}

void StationConnection::SetReading(bool on) {
  if (socket_) {
    socket_->SetReading(on);
  }
}

}  // namespace condora::console
