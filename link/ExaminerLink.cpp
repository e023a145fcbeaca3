#include "link/ExaminerLink.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace condora {

namespace {

// A console that stops reading must not make the station hoard its
// messages: past this much unsent data, new messages are dropped.
constexpr qint64 kMaxPendingBytes = 1 << 20;

}  // namespace

ExaminerLink::ExaminerLink(QObject* parent)
    : QObject(parent),
      server_(new QTcpServer(this)),
      allowed_{QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)} {
  connect(server_, &QTcpServer::newConnection, this, [this] { ServerSocketClientConnect(); });
}

ExaminerLink::~ExaminerLink() = default;

bool ExaminerLink::Listen(quint16 port, QString* error, const QHostAddress& address) {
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

void ExaminerLink::SetAllowedAddresses(std::vector<QHostAddress> addresses) {
  allowed_ = std::move(addresses);
}

bool ExaminerLink::IsAllowed(const QHostAddress& peer) const {
  return std::any_of(allowed_.begin(), allowed_.end(), [&](const QHostAddress& a) {
    if (a.isEqual(peer, QHostAddress::TolerantConversion)) {
      return true;
    }
    // Any loopback address stands for the machine itself.
    return a.isLoopback() && peer.isLoopback();
  });
}

void ExaminerLink::ServerSocketClientConnect() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    const QHostAddress peer = socket->peerAddress();
    if (!IsAllowed(peer)) {
      std::fprintf(stderr, "condora: examiner connection from %s refused\n",
                   qPrintable(peer.toString()));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // The messages are small and their moment matters: no Nagle delay.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    clients_.push_back(socket);
    consoleConnected_ = true;
    connect(socket, &QTcpSocket::readyRead, this,
            [this, socket] { ServerSocketClientRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket] { ServerSocketClientDisconnect(socket); });
  }
}

void ExaminerLink::ServerSocketClientDisconnect(QTcpSocket* socket) {
  auto it = std::find(clients_.begin(), clients_.end(), socket);
  if (it == clients_.end()) {
    return;
  }
  clients_.erase(it);
  consoleConnected_ = false;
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
