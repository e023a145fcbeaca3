// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Fuzz target for the secured examiner link's handshake, over real loopback
// sockets. The first byte picks the peer:
// - even: a peer without the key that sends the other bytes: it is never
//   served and none of its bytes reaches the commands; one that stays
//   (first byte a multiple of 4) is closed by the station within its time to
//   prove the key, one that leaves at once is forgotten;
// - odd: a console that holds the key and, once its handshake is through,
//   sends the other bytes: they reach the commands exactly as sent.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpSocket>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "link/ExaminerLink.h"
#include "link/LinkKey.h"
#include "link/LinkTls.h"

namespace {

constexpr int kDeadlineMs = 20;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

template <typename Predicate>
bool PumpUntil(Predicate done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return done();
}

// The real time, which spaces out the station's notes on refused peers.
struct SteadyClock : condora::Clock {
  SteadyClock() { started.start(); }
  condora::Ticks NowTicks() const override { return condora::Ticks(NowMicros() / 1000); }
  std::int64_t NowMicros() const override { return started.nsecsElapsed() / 1000; }
  QElapsedTimer started;
};

struct Station {
  Station() : key(condora::LinkKey::Generate()) {
    if (!condora::LinkTlsAvailable()) {
      Broken("no TLS with pre-shared keys here");
    }
    link.SetKey(key);
    link.SetHandshakeDeadline(kDeadlineMs);
    link.SetRefusalLog([](const QString&) {});
    link.SetReadHandler([this](const QByteArray& text) { read += text; });
    if (!link.Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost))) {
      Broken("the station cannot listen");
    }
  }
  condora::LinkKey key;
  SteadyClock clock;
  condora::ExaminerLink link{clock};
  QByteArray read;
};

Station& TheStation() {
  static int argc = 1;
  static char name[] = "handshake_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static Station station;
  return station;
}

void Unproven(Station& station, const QByteArray& bytes, bool stays) {
  QTcpSocket peer;
  peer.connectToHost(QHostAddress::LocalHost, station.link.Port());
  if (!peer.waitForConnected(2000)) {
    Broken("cannot reach the station");
  }
  peer.write(bytes);
  peer.flush();
  if (!stays) {
    PumpUntil([&] { return station.link.UnprovenCount() > 0 || !station.read.isEmpty(); }, 100);
    peer.disconnectFromHost();
  }
  if (!PumpUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; },
                 kDeadlineMs + 2000)) {
    Broken("an unproven connection was kept past its time");
  }
  PumpUntil([&] { return station.link.UnprovenCount() == 0; }, 2000);
  if (station.link.ConsoleConnected() || !station.read.isEmpty()) {
    Broken("a connection without the key was served");
  }
}

void Proven(Station& station, const QByteArray& bytes) {
  // The console's own handshake has the link's usual time, whatever the
  // machine's load: only the unproven peers are held to the short one.
  station.link.SetHandshakeDeadline(condora::ExaminerLink::kHandshakeDeadlineMs);
  const auto shortAgain = qScopeGuard([&] { station.link.SetHandshakeDeadline(kDeadlineMs); });
  QSslSocket console;
  console.setSslConfiguration(condora::LinkTlsConfiguration());
  QObject::connect(
      &console, &QSslSocket::preSharedKeyAuthenticationRequired,
      [&](QSslPreSharedKeyAuthenticator* a) { condora::AnswerAsConsole(a, station.key); });
  console.connectToHostEncrypted(QStringLiteral("127.0.0.1"), station.link.Port());
  if (!PumpUntil([&] { return console.isEncrypted() && station.link.ConsoleConnected(); }, 3000)) {
    Broken("the console with the key was not served");
  }
  console.write(bytes);
  PumpUntil([&] { return station.read.size() >= bytes.size(); }, 3000);
  if (station.read != bytes) {
    Broken("the bytes through the channel differ from those sent");
  }
  console.disconnectFromHost();
  PumpUntil([&] { return !station.link.ConsoleConnected(); }, 3000);
  if (station.link.ConsoleConnected()) {
    Broken("the console's leaving was not seen");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  Station& station = TheStation();
  station.read.clear();
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  if (data[0] % 2 == 0) {
    Unproven(station, bytes, data[0] % 4 == 0);
  } else if (!bytes.isEmpty()) {
    Proven(station, bytes);
  }
  return 0;
}
