// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QObject>

#include <memory>

#include "console/connection/LinkSocket.h"
#include "platform/DeadPeer.h"

class QTcpSocket;

namespace condora::console {

// The real link: a QTcpSocket on the user-interface thread, with Nagle's
// delay off so a command word leaves the moment it is sent, and TCP
// keep-alive with a bound on unacknowledged data, so that a station whose
// host vanished (cable pulled, power cut) is seen disconnected within about
// half a minute instead of connected for ever.
class TcpLinkSocket : public QObject, public LinkSocket {
 public:
  explicit TcpLinkSocket(DeadPeerTimes deadPeer = {});
  ~TcpLinkSocket() override;

  void SetEvents(Events events) override { events_ = std::move(events); }
  void ConnectTo(const QString& host, quint16 port) override;
  void Abort() override;
  bool Send(const QByteArray& bytes) override;
  void SetReading(bool on) override;

  // The most bytes held in the socket's buffer, and handed on at once: a
  // station that floods waits in the network, and each piece it sends is
  // read, stored and shown before the next.
  static constexpr qint64 kReadBufferBytes = 256 * 1024;
  static constexpr qint64 kChunkBytes = 64 * 1024;

  // The system's socket of the link, -1 when there is none.
  qintptr descriptor() const;

 private:
  void Close(const QString& reason);
  void ReadSome();
  void ReadLater();

  DeadPeerTimes deadPeer_;
  std::unique_ptr<QTcpSocket> socket_;
  Events events_;
  bool open_ = false;  // between ConnectTo and the one closed event
  bool reading_ = true;
  bool readPosted_ = false;
};

}  // namespace condora::console
