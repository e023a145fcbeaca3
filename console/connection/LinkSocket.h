// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace condora::console {

// The console's end of one TCP connection to a station, as the connection
// logic needs it: connect, send, receive, drop. The program uses a
// QTcpSocket; tests use a scripted one on simulated time.
class LinkSocket {
 public:
  struct Events {
    std::function<void()> connected;
    // The connection attempt failed or the connection was lost; once per
    // ConnectTo at most, never after Abort.
    std::function<void(const QString& reason)> closed;
    // Bytes as they came, never split or joined by this layer.
    std::function<void(const QByteArray& bytes)> received;
    // In place of `closed`: the station was reached but did not prove it
    // holds the centre's key (the secured link only).
    std::function<void()> unproven;
  };

  virtual ~LinkSocket() = default;
  virtual void SetEvents(Events events) = 0;
  virtual void ConnectTo(const QString& host, quint16 port) = 0;
  // Drops the connection or the attempt at once, with no event.
  virtual void Abort() = 0;
  // Hands the bytes to the system in one write and pushes them out now;
  // false when the socket could not take all of them.
  virtual bool Send(const QByteArray& bytes) = 0;
  // Stops taking bytes from the system while off (the station's sends then
  // wait in the network, not in the console's memory); on again, what waits
  // is delivered. On by default.
  virtual void SetReading(bool on) { (void)on; }
};

}  // namespace condora::console
