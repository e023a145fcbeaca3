// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/connection/TcpLinkSocket.h"

#include <QMetaObject>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include "link/LinkTls.h"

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
      // Errors without a wording of their own keep the system's text, the only case that uses it.
      return QStringLiteral("erreur réseau (%1)").arg(systemText);
  }
}

}  // namespace

// Wraps the fixed key in a source that returns the same value at each connection; without a key
// the link is plain TCP.
TcpLinkSocket::TcpLinkSocket(DeadPeerTimes deadPeer, const std::optional<LinkKey>& key)
    : TcpLinkSocket(deadPeer, [key] { return key; }) {}

TcpLinkSocket::TcpLinkSocket(DeadPeerTimes deadPeer, KeySource keySource)
    : deadPeer_(deadPeer), keySource_(std::move(keySource)) {}

TcpLinkSocket::~TcpLinkSocket() { Abort(); }

// Drops the previous link, then builds a fresh socket: QSslSocket when the source gives a key,
// plain QTcpSocket otherwise. Handlers are attached before connecting, so no signal of the attempt
// is missed.
void TcpLinkSocket::ConnectTo(const QString& host, quint16 port) {
  Abort();
  key_ = keySource_ ? keySource_() : std::nullopt;
  // Without a key there is nothing to prove, so the checks on proved_ let a plain link through
  // from the start.
  proved_ = !key_;
  reached_ = false;
  QSslSocket* tls = key_ ? new QSslSocket : nullptr;
  socket_.reset(tls != nullptr ? tls : new QTcpSocket);
  QTcpSocket* socket = socket_.get();
  open_ = true;
  // Runs on connected for a plain link but only on encrypted for TLS. The options need the
  // system's socket, which exists by then.
  const auto ready = [this, socket] {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    DetectDeadPeer(socket->socketDescriptor(), deadPeer_);
    if (events_.connected) {
      events_.connected();
    }
  };
  if (tls != nullptr) {
    tls->setSslConfiguration(LinkTlsConfiguration());
    const LinkKey key = *key_;
    connect(tls, &QSslSocket::preSharedKeyAuthenticationRequired, this,
            [key](QSslPreSharedKeyAuthenticator* authenticator) {
              AnswerAsConsole(authenticator, key);
            });
    // Reached: the station now has kProofMs to prove the key.
    proof_ = std::make_unique<QTimer>();
    proof_->setSingleShot(true);
    connect(proof_.get(), &QTimer::timeout, this, [this] { Unproven(); });
    // With TLS this signal means the TCP connection alone; the handshake follows and ends in
    // encrypted.
    connect(tls, &QSslSocket::connected, this, [this] {
      reached_ = true;
      proof_->start(proofMs_);
    });
    connect(tls, &QSslSocket::encrypted, this, [this, ready] {
      proof_->stop();
      proved_ = true;
      ready();
    });
  } else {
    connect(socket, &QTcpSocket::connected, this, ready);
  }
  socket->setReadBufferSize(kReadBufferBytes);
  connect(socket, &QTcpSocket::readyRead, this, [this] { ReadSome(); });
  // A close by the station raises errorOccurred and then disconnected. Both handlers may run, and
  // open_ lets only the first one report.
  connect(socket, &QTcpSocket::errorOccurred, this,
          [this, socket](QAbstractSocket::SocketError error) {
            // Reached, and then no proof: whatever ended it, the station is
            // not the centre's.
            if (reached_ && !proved_) {
              Unproven();
              return;
            }
            Close(ReasonOf(error, socket->errorString()));
          });
  connect(socket, &QTcpSocket::disconnected, this, [this] {
    if (reached_ && !proved_) {
      Unproven();
      return;
    }
    Close(QStringLiteral("connexion fermée par le poste"));
  });
  if (tls != nullptr) {
    tls->connectToHostEncrypted(host, port);
  } else {
    socket->connectToHost(host, port);
  }
}

void TcpLinkSocket::Unproven() {
  if (!open_) {
    return;
  }
  // Cleared before the callback, so that signals still to come from this socket report nothing
  // more.
  open_ = false;
  if (proof_) {
    proof_->stop();
  }
  if (events_.unproven) {
    events_.unproven();
  } else if (events_.closed) {
    events_.closed(QStringLiteral("Poste non reconnu (clé de la liaison)"));
  }
}

void TcpLinkSocket::Abort() {
  open_ = false;
  if (proof_) {
    proof_->stop();
  }
  if (socket_) {
    // Must precede abort(), which emits disconnected at once and would otherwise re-enter the
    // handlers.
    socket_->disconnect(this);
    socket_->abort();
    // The socket may be inside one of its own signals: let the loop delete it.
    socket_.release()->deleteLater();
  }
}

// True only when the socket took every byte; that says nothing of their arrival at the station.
bool TcpLinkSocket::Send(const QByteArray& bytes) {
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
    return false;
  }
  const qint64 written = socket_->write(bytes);
  socket_->flush();
  return written == bytes.size();
}

void TcpLinkSocket::SetReading(bool on) {
  reading_ = on;
  if (on) {
    // Bytes buffered during the pause raise no new readyRead, so a read has to be posted for them.
    ReadLater();
  }
}

void TcpLinkSocket::ReadLater() {
  // At most one read is queued at a time, however many callers ask.
  if (readPosted_) {
    return;
  }
  readPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        readPosted_ = false;
        ReadSome();
      },
      Qt::QueuedConnection);
}

// Hands on one chunk per turn of the event loop: 150 KiB buffered leave as 64, 64 and 22 KiB in
// three calls. The received handler may abort the link, hence the second look at socket_.
void TcpLinkSocket::ReadSome() {
  if (!socket_ || !reading_ || !open_ || !proved_) {
    return;
  }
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
  // Cleared first, so a read still queued finds the link closed and delivers nothing after the
  // closed event.
  open_ = false;
  // Whatever arrived just before the close is still delivered first.
  if (proved_ && socket_ && socket_->bytesAvailable() > 0 && events_.received) {
    // Takes the whole remainder in one piece, even while reading is paused, since no later read
    // will come for it.
    events_.received(socket_->readAll());
  }
  if (events_.closed) {
    events_.closed(reason);
  }
}

}  // namespace condora::console
