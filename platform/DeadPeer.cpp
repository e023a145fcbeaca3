// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/DeadPeer.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
// After winsock2.h, whose types it uses.
#include <mstcpip.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace condora {

bool DetectDeadPeer(qintptr descriptor, const DeadPeerTimes& times) {
#ifdef Q_OS_WIN
  // Windows probes ten times (from Vista on), at an interval set so that
  // the ten fit in what is left of the bound.
  tcp_keepalive settings{};
  settings.onoff = 1;
  settings.keepalivetime = ULONG(times.idleSeconds) * 1000;
  settings.keepaliveinterval = ULONG(times.boundSeconds - times.idleSeconds) * 1000 / 10;
  DWORD returned = 0;
  return WSAIoctl(SOCKET(descriptor), SIO_KEEPALIVE_VALS, &settings, sizeof settings, nullptr, 0,
                  &returned, nullptr, nullptr) == 0;
#else
  const int fd = int(descriptor);
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
    return false;
  }
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
  const int idle = times.idleSeconds;
  const int interval = times.intervalSeconds;
  const int probes = times.probes;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
#ifdef TCP_USER_TIMEOUT
  const unsigned int timeoutMs = unsigned(times.boundSeconds) * 1000;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeoutMs, sizeof timeoutMs);
#endif
  return true;
#endif
}

}  // namespace condora
