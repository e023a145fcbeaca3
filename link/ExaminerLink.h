#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <functional>
#include <vector>

#include "link/MessageSink.h"

class QTcpServer;
class QTcpSocket;

namespace condora {

// The examiner link: the station is a TCP server, a console connects and
// receives the tests' result messages and sends command words. Stored
// switched off: it listens only once Listen() is called (`--examiner-link`).
// Connections are accepted only from the allowed addresses; any other is
// closed at once and never reaches the client list.
class ExaminerLink : public QObject, public MessageSink {
 public:
  using ReadHandler = std::function<void(const QByteArray& text)>;

  explicit ExaminerLink(QObject* parent = nullptr);
  ~ExaminerLink() override;

  // Starts listening on `port` of `address`, every interface unless told
  // otherwise (0: a free port). Returns false, with the reason in `error`,
  // when the port cannot be had.
  bool Listen(quint16 port, QString* error = nullptr,
              const QHostAddress& address = QHostAddress(QHostAddress::Any));
  bool IsListening() const;
  quint16 Port() const;

  // The console addresses whose connections are accepted (loopback by
  // default). IPv4 addresses also match their IPv6-mapped form.
  void SetAllowedAddresses(std::vector<QHostAddress> addresses);
  bool IsAllowed(const QHostAddress& peer) const;

  // What a client has sent: everything its connection held at that moment.
  void SetReadHandler(ReadHandler handler) { onRead_ = std::move(handler); }

  // Sends the text to the oldest connection while ConsoleConnected is true,
  // otherwise drops it. Never blocks; what the socket cannot take is lost.
  void SendToExaminer(const QByteArray& text) override;
  // Sends straight to the oldest connection, ConsoleConnected or not; throws
  // when there is no connection at all.
  void SendToOldest(const QByteArray& text);

  // True after a client connected, false after a client disconnected: one
  // flag for all clients, not a count.
  bool ConsoleConnected() const { return consoleConnected_; }
  int ClientCount() const { return int(clients_.size()); }

 private:
  void ServerSocketClientConnect();
  void ServerSocketClientDisconnect(QTcpSocket* socket);
  void ServerSocketClientRead(QTcpSocket* socket);

  QTcpServer* server_;
  std::vector<QTcpSocket*> clients_;
  std::vector<QHostAddress> allowed_;
  bool consoleConnected_ = false;
  ReadHandler onRead_;
};

}  // namespace condora
