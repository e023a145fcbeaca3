#pragma once

#include <QObject>
#include <memory>

#include "console/connection/LinkSocket.h"

class QTcpSocket;

namespace condora::console {

// The real link: a QTcpSocket on the user-interface thread, with Nagle's
// delay off so a command word leaves the moment it is sent.
class TcpLinkSocket : public QObject, public LinkSocket {
 public:
  TcpLinkSocket();
  ~TcpLinkSocket() override;

  void SetEvents(Events events) override { events_ = std::move(events); }
  void ConnectTo(const QString& host, quint16 port) override;
  void Abort() override;
  bool Send(const QByteArray& bytes) override;

 private:
  void Close(const QString& reason);

  std::unique_ptr<QTcpSocket> socket_;
  Events events_;
  bool open_ = false;  // between ConnectTo and the one closed event
};

}  // namespace condora::console
