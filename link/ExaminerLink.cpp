// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "link/ExaminerLink.h"

#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "link/LinkTls.h"
#include "platform/DeadPeer.h"

namespace condora {

// Hands each accepted connection's socket to the link, which makes the
// socket itself: a TLS one when the link has a key.
class ExaminerLink::Server : public QTcpServer {
 public:
  Server(ExaminerLink* link) : QTcpServer(link), link_(link) {}

 protected:
  void incomingConnection(qintptr descriptor) override {
    link_->ServerSocketClientConnect(descriptor);
  }

 private:
  ExaminerLink* link_;
};

namespace {

// A console that stops reading must not make the station hoard its
// messages: past this much unsent data, new messages are dropped.
constexpr qint64 kMaxPendingBytes = 1 << 20;

// Connections the system may hold for the link before it accepts them.
constexpr int kListenBacklog = 1024;

// The timer of a connection's proof of the key, among the socket's children.
const QString kDeadlineName = QStringLiteral("link-key-deadline");

// A flood of refused connections writes one line per address per second.
constexpr std::int64_t kRefusalLineSpacingMs = 1000;
// Past this many addresses noted, those quiet for a second are forgotten.
constexpr std::size_t kMaxNotedAddresses = 1024;

}  // namespace

ExaminerLink::ExaminerLink(const Clock& clock, QObject* parent)
    : QObject(parent),
      server_(new Server(this)),
      loopbackIpv6_(new Server(this)),
      allowed_{QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)},
      log_([](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }),
      clock_(clock) {}

ExaminerLink::~ExaminerLink() = default;

void ExaminerLink::SetKey(std::optional<LinkKey> key) { key_ = std::move(key); }

bool ExaminerLink::Listen(quint16 port, QString* error) {
  const bool loopbackOnly = std::all_of(allowed_.begin(), allowed_.end(),
                                        [](const QHostAddress& a) { return a.isLoopback(); });
  if (!loopbackOnly) {
    return Listen(port, error, QHostAddress(QHostAddress::Any));
  }
  if (!Listen(port, error, QHostAddress(QHostAddress::LocalHost))) {
    return false;
  }
  // The same port on ::1 as well, where the machine has IPv6; without it,
  // IPv4 loopback serves alone.
  loopbackIpv6_->listen(QHostAddress(QHostAddress::LocalHostIPv6), server_->serverPort());
  return true;
}

bool ExaminerLink::Listen(quint16 port, QString* error, const QHostAddress& address) {
  // A flood of connections must not fill the system's queue of connections
  // not yet accepted: the console's own would then wait for its retries.
  for (Server* server : {server_, loopbackIpv6_}) {
    server->setListenBacklogSize(kListenBacklog);
  }
  if (server_->listen(address, port)) {
    return true;
  }
  if (error != nullptr) {
    *error = server_->errorString();
  }
  return false;
}

bool ExaminerLink::IsListening() const { return server_->isListening(); }

quint16 ExaminerLink::Port() const { return server_->serverPort(); }

std::vector<QHostAddress> ExaminerLink::ListeningAddresses() const {
  std::vector<QHostAddress> addresses;
  for (const Server* server : {server_, loopbackIpv6_}) {
    if (server->isListening()) {
      addresses.push_back(server->serverAddress());
    }
  }
  return addresses;
}

void ExaminerLink::SetAllowedAddresses(std::vector<QHostAddress> addresses) {
  allowed_ = std::move(addresses);
}

bool ExaminerLink::IsAllowed(const QHostAddress& peer) const {
  return std::any_of(allowed_.begin(), allowed_.end(), [&](const QHostAddress& a) {
    if (a.isEqual(peer, QHostAddress::TolerantConversion)) {
      return true;
    }
    if (a == QHostAddress(QHostAddress::AnyIPv6)) {
      return true;
    }
    if (a == QHostAddress(QHostAddress::AnyIPv4)) {
      bool isIpv4 = false;
      peer.toIPv4Address(&isIpv4);
      return isIpv4;
    }
    // Any loopback address stands for the machine itself.
    return a.isLoopback() && peer.isLoopback();
  });
}

void ExaminerLink::NoteRefused(const QHostAddress& peer, const QString& what) {
  const std::int64_t now = clock_.NowMicros() / 1000;
  if (refusals_.size() >= kMaxNotedAddresses) {
    for (auto it = refusals_.begin(); it != refusals_.end();) {
      const bool quiet = now - it->second.lastLineMs >= kRefusalLineSpacingMs;
      it = quiet && it->second.leftOut == 0 ? refusals_.erase(it) : std::next(it);
    }
  }
  const QString address = peer.toString();
  auto [it, first] = refusals_.try_emplace(what + u' ' + address);
  RefusalNotes& notes = it->second;
  if (!first && now - notes.lastLineMs < kRefusalLineSpacingMs) {
    ++notes.leftOut;
    return;
  }
  QString line = QStringLiteral("condora: examiner connection from %1 %2").arg(address, what);
  if (notes.leftOut > 0) {
    line += QStringLiteral(" (and %1 more since the last line)").arg(notes.leftOut);
  }
  notes.lastLineMs = now;
  notes.leftOut = 0;
  log_(line);
}

void ExaminerLink::NoteBusy(const QHostAddress& peer) {
  const QString address = peer.toString();
  if (std::find(busyNoted_.begin(), busyNoted_.end(), address) != busyNoted_.end()) {
    return;
  }
  // Bounded: a flood from many addresses is noted for the first ones only.
  if (busyNoted_.size() < kMaxNotedAddresses) {
    busyNoted_.push_back(address);
  }
  log_(QStringLiteral("condora: examiner connection from %1 closed: another console is served")
           .arg(address));
}

void ExaminerLink::ServerSocketClientConnect(qintptr descriptor) {
  QTcpSocket* socket = key_ ? new QSslSocket(this) : new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  const QHostAddress peer = socket->peerAddress();
  if (!IsAllowed(peer)) {
    NoteRefused(peer, QStringLiteral("refused"));
    socket->abort();
    socket->deleteLater();
    return;
  }
  if (key_) {
    StartProof(static_cast<QSslSocket*>(socket));
  } else {
    Serve(socket);
  }
}

void ExaminerLink::StartProof(QSslSocket* socket) {
  if (unproven_.size() >= std::size_t(kMaxUnproven)) {
    DropUnproven(unproven_.front(), QStringLiteral("closed: too many connections proving the key"));
  }
  unproven_.push_back(socket);
  const LinkKey key = *key_;
  socket->setSslConfiguration(LinkTlsConfiguration());
  connect(socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
          [this, socket, key](QSslPreSharedKeyAuthenticator* authenticator) {
            if (!AnswerAsStation(authenticator, key)) {
              NoteRefused(socket->peerAddress(),
                          QStringLiteral("refused: the console holds another link key"));
            }
          });
  connect(socket, &QSslSocket::encrypted, this, [this, socket] {
    auto it = std::find(unproven_.begin(), unproven_.end(), socket);
    if (it == unproven_.end()) {
      return;
    }
    unproven_.erase(it);
    // Proved: from here on the connection is the plain link's, encrypted.
    socket->disconnect(this);
    delete socket->findChild<QTimer*>(kDeadlineName, Qt::FindDirectChildrenOnly);
    Serve(socket);
  });
  connect(socket, &QSslSocket::errorOccurred, this, [this, socket] {
    DropUnproven(
        socket,
        QStringLiteral("refused: it did not prove the link key (%1)").arg(socket->errorString()));
  });
  connect(socket, &QSslSocket::disconnected, this, [this, socket] {
    DropUnproven(socket, QStringLiteral("closed before it proved the link key"));
  });
  auto* deadline = new QTimer(socket);
  deadline->setObjectName(kDeadlineName);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, this, [this, socket] {
    DropUnproven(socket, QStringLiteral("closed: it did not prove the link key within %1 ms")
                             .arg(handshakeDeadlineMs_));
  });
  deadline->start(handshakeDeadlineMs_);
  socket->startServerEncryption();
}

void ExaminerLink::DropUnproven(QSslSocket* socket, const QString& why) {
  auto it = std::find(unproven_.begin(), unproven_.end(), socket);
  if (it == unproven_.end()) {
    return;
  }
  unproven_.erase(it);
  NoteRefused(socket->peerAddress(), why);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void ExaminerLink::Serve(QTcpSocket* socket) {
  const QHostAddress peer = socket->peerAddress();
  // One console at a time: a second one would start tests whose messages
  // go to the first, and be filed there under the wrong candidate. A
  // proved one is told by an orderly close, after its handshake.
  if (!clients_.empty()) {
    NoteBusy(peer);
    if (key_ && qobject_cast<QSslSocket*>(socket) != nullptr) {
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QTimer::singleShot(handshakeDeadlineMs_, socket, &QObject::deleteLater);
      socket->disconnectFromHost();
    } else {
      socket->abort();
      socket->deleteLater();
    }
    return;
  }
  // The messages are small and their moment matters: no Nagle delay.
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  DetectDeadPeer(socket->socketDescriptor(), deadPeerTimes_);
  clients_.push_back(socket);
  consoleConnected_ = true;
  ++connectionSerial_;
  busyNoted_.clear();
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ServerSocketClientRead(socket); });
  connect(socket, &QTcpSocket::disconnected, this,
          [this, socket] { ServerSocketClientDisconnect(socket); });
  // A connection the system gave up on (a dead console's keep-alive or
  // unacknowledged data timing out) ends like any other.
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
    if (socket->state() != QAbstractSocket::ConnectedState) {
      ServerSocketClientDisconnect(socket);
    }
  });
  // What came with the end of the handshake is read now.
  if (socket->bytesAvailable() > 0) {
    ServerSocketClientRead(socket);
  }
}

void ExaminerLink::ServerSocketClientDisconnect(QTcpSocket* socket) {
  auto it = std::find(clients_.begin(), clients_.end(), socket);
  if (it == clients_.end()) {
    return;
  }
  clients_.erase(it);
  consoleConnected_ = !clients_.empty();
  socket->deleteLater();
}

void ExaminerLink::ServerSocketClientRead(QTcpSocket* socket) {
  // Everything the connection holds now, as one text; what arrives later is
  // the next read.
  const QByteArray text = socket->readAll();
  if (!text.isEmpty() && onRead_) {
    onRead_(text);
  }
}

void ExaminerLink::SendToExaminer(const QByteArray& text) {
  if (!consoleConnected_ || clients_.empty()) {
    return;
  }
  QTcpSocket* oldest = clients_.front();
  if (oldest->bytesToWrite() > kMaxPendingBytes) {
    return;
  }
  oldest->write(text);
  // Hand it to the system now rather than when the event loop comes round:
  // a stimulus's message should leave at its onset, not after the paint
  // events that follow. flush() never waits on a non-blocking socket.
  oldest->flush();
}

void ExaminerLink::SendToOldest(const QByteArray& text) {
  if (clients_.empty()) {
    throw std::out_of_range("List index out of bounds (0)");
  }
  clients_.front()->write(text);
}

}  // namespace condora
