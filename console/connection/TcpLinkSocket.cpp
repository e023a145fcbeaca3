// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/connection/TcpLinkSocket.h"

#include <QMetaObject>
#include <QTcpSocket>

namespace condora::console {

namespace {

// The reason shown beside "Déconnecté", in the examiner's language.
QString ReasonOf(QAbstractSocket::SocketError error, const QString& systemText) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return QStringLiteral("connexion refusée");
    case QAbstractSocket::RemoteHostClosedError:
      return QStringLiteral("connexion fermée par le poste");
    case QAbstractSocket::HostNotFoundError:
      return QStringLiteral("adresse introuvable");
    case QAbstractSocket::SocketTimeoutError:
      return QStringLiteral("pas de réponse du poste");
    case QAbstractSocket::NetworkError:
      return QStringLiteral("réseau injoignable");
    default:
      return QStringLiteral("erreur réseau (%1)").arg(systemText);
  }
}

}  // namespace

TcpLinkSocket::TcpLinkSocket(DeadPeerTimes deadPeer) : deadPeer_(deadPeer) {}

// The socket outlives this object until the event loop deletes it, so Abort must detach its
// signals, whose handlers capture this.
TcpLinkSocket::~TcpLinkSocket() { Abort(); }

void TcpLinkSocket::ConnectTo(const QString& host, quint16 port) {
  Abort();
  socket_ = std::make_unique<QTcpSocket>();
  QTcpSocket* socket = socket_.get();
  // Set before connectToHost, because Close ignores failures while open_ is false and a refused
  // connection would go unreported.
  open_ = true;
  connect(socket, &QTcpSocket::connected, this, [this, socket] {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The system's socket must exist before its options can be set, hence here and not in
    // ConnectTo's body.
    DetectDeadPeer(socket->socketDescriptor(), deadPeer_);
    if (events_.connected) {
      events_.connected();
    }
  });
  socket->setReadBufferSize(kReadBufferBytes);
  connect(socket, &QTcpSocket::readyRead, this, [this] { ReadSome(); });
  connect(socket, &QTcpSocket::errorOccurred, this,
          [this, socket](QAbstractSocket::SocketError error) {
            // When the station ends the link, Qt emits errorOccurred and then disconnected. Both
            // lead to Close, which lets only the first through, so the more precise reason wins.
            Close(ReasonOf(error, socket->errorString()));
          });
  connect(socket, &QTcpSocket::disconnected, this,
          [this] { Close(QStringLiteral("connexion fermée par le poste")); });
  socket->connectToHost(host, port);
}

void TcpLinkSocket::Abort() {
  open_ = false;
  if (socket_) {
    // Detached before abort(), which can itself emit disconnected: a link dropped by its owner
    // gives no closed event.
    socket_->disconnect(this);
    socket_->abort();
    // The socket may be inside one of its own signals: let the loop delete it.
    socket_.release()->deleteLater();
  }
}

bool TcpLinkSocket::Send(const QByteArray& bytes) {
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
    return false;
  }
  const qint64 written = socket_->write(bytes);
  socket_->flush();
  // True means the socket took every byte, not that the station has received them.
  return written == bytes.size();
}

void TcpLinkSocket::SetReading(bool on) {
  reading_ = on;
  if (on) {
    // Bytes already buffered cause no new readyRead, so resuming must post a read itself or they
    // would wait for the station's next packet.
    ReadLater();
  }
}

void TcpLinkSocket::ReadLater() {
  // At most one read is queued, however often SetReading and ReadSome ask.
  if (readPosted_) {
    return;
  }
  readPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before ReadSome, which may need to post the next read.
        readPosted_ = false;
        ReadSome();
      },
      Qt::QueuedConnection);
}

void TcpLinkSocket::ReadSome() {
  if (!socket_ || !reading_ || !open_) {
    return;
  }
  // One chunk per turn of the loop: 200 KiB buffered goes out as 64, 64, 64 and 8 KiB.
  const QByteArray bytes = socket_->read(kChunkBytes);
  if (!bytes.isEmpty() && events_.received) {
    events_.received(bytes);
  }
  // The rest after the other stations' events and the records' answers.
  if (socket_ && socket_->bytesAvailable() > 0) {
    ReadLater();
  }
}

qintptr TcpLinkSocket::descriptor() const { return socket_ ? socket_->socketDescriptor() : -1; }

void TcpLinkSocket::Close(const QString& reason) {
  if (!open_) {
    return;
  }
  // Cleared before the handlers run, so a second signal for the same end finds the link closed
  // already.
  open_ = false;
  // Whatever arrived just before the close is still delivered first.
  if (socket_ && socket_->bytesAvailable() > 0 && events_.received) {
    events_.received(socket_->readAll());
  }
  if (events_.closed) {
    events_.closed(reason);
  }
}

}  // namespace condora::console
