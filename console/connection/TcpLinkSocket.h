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

  // The system's socket of the link, -1 when there is none.
  qintptr descriptor() const;

 private:
  void Close(const QString& reason);

  DeadPeerTimes deadPeer_;
  std::unique_ptr<QTcpSocket> socket_;
  Events events_;
  bool open_ = false;  // between ConnectTo and the one closed event
};

}  // namespace condora::console
