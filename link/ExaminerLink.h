// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "link/LinkKey.h"
#include "link/MessageSink.h"
#include "platform/Clock.h"
#include "platform/DeadPeer.h"

class QSslSocket;
class QTcpServer;
class QTcpSocket;

namespace condora {

// The examiner link: the station is a TCP server, a console connects and
// receives the tests' result messages and sends command words. Stored
// switched off: it listens only once Listen() is called (`--examiner-link`).
// Connections are accepted only from the allowed addresses; any other is
// closed at once and never reaches the client list, and noted on standard
// error at most once a second per address. One console is served at a time:
// while it is connected, any other connection is closed at once with nothing
// sent, and noted once on standard error; once it has left (or vanished and
// been found out by TCP keep-alive within about 30 s) the next console to
// connect is served and receives every message.
//
// With the centre's key set (SetKey), a connection is a console only once it
// has proved it holds the key (a TLS handshake with the key as pre-shared
// key, see LinkTls.h), and everything it sends and receives is encrypted.
// Until then it is unproven: it holds nothing, its bytes go to the handshake
// alone, and it is closed when it has not proved the key within
// handshakeDeadlineMs(). Unproven connections never keep a console from
// being served: any number come and go beside it, the oldest dropped past
// kMaxUnproven. A proved console finds the station busy exactly as on the
// plain link: closed right after the handshake.
class ExaminerLink : public QObject, public MessageSink {
 public:
  using ReadHandler = std::function<void(const QByteArray& text)>;

  // `clock` spaces out the notes on refused connections.
  explicit ExaminerLink(const Clock& clock, QObject* parent = nullptr);
  ~ExaminerLink() override;

  // Starts listening on `port` (0: a free port): on the loopback addresses
  // alone while only loopback consoles are allowed, on every interface
  // otherwise. Returns false, with the reason in `error`, when the port
  // cannot be had.
  bool Listen(quint16 port, QString* error = nullptr);
  // The same on one address only.
  bool Listen(quint16 port, QString* error, const QHostAddress& address);
  bool IsListening() const;
  quint16 Port() const;
  std::vector<QHostAddress> ListeningAddresses() const;

  // The console addresses whose connections are accepted (loopback by
  // default). IPv4 addresses also match their IPv6-mapped form; 0.0.0.0
  // stands for every IPv4 address and :: for every address.
  void SetAllowedAddresses(std::vector<QHostAddress> addresses);
  bool IsAllowed(const QHostAddress& peer) const;

  // The centre's key: from now on, new connections must prove it (none: the
  // plain link). A console served already stays served.
  void SetKey(std::optional<LinkKey> key);
  bool IsSecured() const { return key_.has_value(); }
  const std::optional<LinkKey>& key() const { return key_; }
  // How long a new connection has to prove the key.
  static constexpr int kHandshakeDeadlineMs = 3000;
  void SetHandshakeDeadline(int ms) { handshakeDeadlineMs_ = ms; }
  int handshakeDeadlineMs() const { return handshakeDeadlineMs_; }
  // Unproven connections held at most; past it, the oldest is dropped.
  static constexpr int kMaxUnproven = 256;
  int UnprovenCount() const { return int(unproven_.size()); }

  // Where the notes on refused connections go (standard error unless told).
  void SetRefusalLog(std::function<void(const QString& line)> log) { log_ = std::move(log); }

  // What a client has sent: everything its connection held at that moment.
  void SetReadHandler(ReadHandler handler) { onRead_ = std::move(handler); }

  // The keep-alive bounds applied to every console connection.
  void SetDeadPeerTimes(const DeadPeerTimes& times) { deadPeerTimes_ = times; }

  // Sends the text to the console served, if any, otherwise drops it. Never
  // blocks; what the socket cannot take is lost.
  void SendToExaminer(const QByteArray& text) override;
  // Sends straight to the console served; throws when there is none.
  void SendToOldest(const QByteArray& text);

  // Whether a console is served now.
  bool ConsoleConnected() const { return consoleConnected_; }
  int ClientCount() const { return int(clients_.size()); }
  // Counts the consoles served since the link was made: tells one console's
  // connection from the next.
  std::int64_t ConnectionSerial() const { return connectionSerial_; }

 private:
  class Server;
  void ServerSocketClientConnect(qintptr descriptor);
  // Starts the proof of the key on a new connection.
  void StartProof(QSslSocket* socket);
  void DropUnproven(QSslSocket* socket, const QString& why);
  // A connection that may be served: turned away when a console is served.
  void Serve(QTcpSocket* socket);
  // Notes one line per address and kind a second at most.
  void NoteRefused(const QHostAddress& peer, const QString& what);
  void NoteBusy(const QHostAddress& peer);
  void ServerSocketClientDisconnect(QTcpSocket* socket);
  void ServerSocketClientRead(QTcpSocket* socket);

  Server* server_;
  Server* loopbackIpv6_;  // beside server_ on 127.0.0.1, while only loopback is allowed
  std::vector<QTcpSocket*> clients_;
  std::optional<LinkKey> key_;
  int handshakeDeadlineMs_ = kHandshakeDeadlineMs;
  std::deque<QSslSocket*> unproven_;
  std::vector<QHostAddress> allowed_;
  bool consoleConnected_ = false;
  std::int64_t connectionSerial_ = 0;
  DeadPeerTimes deadPeerTimes_;
  ReadHandler onRead_;
  // The addresses turned away since the console served now connected.
  std::vector<QString> busyNoted_;

  struct RefusalNotes {
    std::int64_t lastLineMs = 0;
    int leftOut = 0;  // refusals since that line, not written
  };
  std::map<QString, RefusalNotes> refusals_;
  std::function<void(const QString&)> log_;
  const Clock& clock_;
};

}  // namespace condora
