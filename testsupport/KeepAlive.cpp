// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "testsupport/KeepAlive.h"

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace condora::testsupport {

// Reads five keep-alive settings from a socket through one lambda that shares a success flag, and
// returns them all or nothing.
std::optional<KeepAlive> ReadKeepAlive(qintptr descriptor) {
#ifdef Q_OS_LINUX
  const int fd = int(descriptor);
  bool read = true;
  const auto option = [fd, &read](int level, int name) {
    int value = 0;
    socklen_t size = sizeof value;
    // After a first failure `read` stays false and && skips the remaining getsockopt calls; their
    // zeros never reach the caller, because the whole result is dropped.
    read = read && ::getsockopt(fd, level, name, &value, &size) == 0;
    return value;
  };
  KeepAlive options;
  options.enabled = option(SOL_SOCKET, SO_KEEPALIVE);
  options.idleSeconds = option(IPPROTO_TCP, TCP_KEEPIDLE);
  options.intervalSeconds = option(IPPROTO_TCP, TCP_KEEPINTVL);
  options.probes = option(IPPROTO_TCP, TCP_KEEPCNT);
  options.userTimeoutMs = option(IPPROTO_TCP, TCP_USER_TIMEOUT);
  if (!read) {
    return std::nullopt;
  }
  return options;
#else
  Q_UNUSED(descriptor);
  return std::nullopt;
#endif
}

}  // namespace condora::testsupport
