// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "console/connection/LinkSocket.h"
#include "link/LinkKey.h"
#include "platform/DeadPeer.h"

class QTcpSocket;
class QTimer;

namespace condora::console {

// The real link: a QTcpSocket on the user-interface thread, with Nagle's
// delay off so a command word leaves the moment it is sent, and TCP
// keep-alive with a bound on unacknowledged data, so that a station whose
// host vanished (cable pulled, power cut) is seen disconnected within about
// half a minute instead of connected for ever.
//
// With the centre's key, the connection is TLS with the key as pre-shared
// key: it counts as connected only once the station has proved it holds the
// key, and a station that has not within kProofMs of being reached, or that
// fails the handshake, is reported unproven. Nothing it sent is delivered.
class TcpLinkSocket : public QObject, public LinkSocket {
 public:
  explicit TcpLinkSocket(DeadPeerTimes deadPeer = {},
                         const std::optional<LinkKey>& key = std::nullopt);
  // The key is asked for at each connection: a new one holds from the next.
  using KeySource = std::function<std::optional<LinkKey>()>;
  TcpLinkSocket(DeadPeerTimes deadPeer, KeySource keySource);
  static constexpr int kProofMs = 3000;
  void SetProofTime(int ms) { proofMs_ = ms; }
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
  void Unproven();
  void ReadSome();
  void ReadLater();

  DeadPeerTimes deadPeer_;
  KeySource keySource_;
  std::optional<LinkKey> key_;  // of the connection under way
  int proofMs_ = kProofMs;
  std::unique_ptr<QTcpSocket> socket_;
  std::unique_ptr<QTimer> proof_;
  bool reached_ = false;  // the station's port answered
  bool proved_ = false;   // the station proved the key (always, on the plain link)
  Events events_;
  bool open_ = false;  // between ConnectTo and the one closed event
  bool reading_ = true;
  bool readPosted_ = false;
};

}  // namespace condora::console
