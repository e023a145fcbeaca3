// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "console/connection/LinkSocket.h"
#include "platform/Clock.h"

namespace condora::console {

// For tests: a socket the test answers for. It records every attempt and
// every send on the simulated clock.
class ScriptedLinkSocket : public LinkSocket {
 public:
  explicit ScriptedLinkSocket(const Clock& clock) : clock_(clock) {}
  void SetEvents(Events e) override { events = std::move(e); }
  void ConnectTo(const QString& host, quint16 port) override {
    attempts.push_back({host, port, clock_.NowTicks()});
    open = true;
  }
  void Abort() override { open = false; }
  bool Send(const QByteArray& bytes) override {
    sends.push_back({bytes, clock_.NowTicks()});
    return acceptSends;
  }

  void Accept() { events.connected(); }
  void Deliver(const QByteArray& bytes) { events.received(bytes); }
  void Refuse() {
    open = false;
    events.closed(QStringLiteral("Connection refused"));
  }
  // Reached a station that did not prove the centre's key.
  void Unprove() {
    open = false;
    events.unproven();
  }

  struct Attempt {
    QString host;
    quint16 port;
    Ticks at;
  };
  struct Sent {
    QByteArray bytes;
    Ticks at;
  };
  Events events;
  std::vector<Attempt> attempts;
  std::vector<Sent> sends;
  bool open = false;
  bool acceptSends = true;

 private:
  const Clock& clock_;
};

}  // namespace condora::console
