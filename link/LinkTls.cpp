// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "link/LinkTls.h"

#include <QList>
#include <QSslCipher>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>

namespace condora {

namespace {

// In order of preference; every one authenticated encryption.
constexpr const char* kCipherNames[] = {
    "ECDHE-PSK-CHACHA20-POLY1305",
    "PSK-AES256-GCM-SHA384",
    "PSK-CHACHA20-POLY1305",
};

// Keeps the order of kCipherNames, which is the order of preference, and leaves out the suites the
// TLS backend in use does not know. The list can therefore be empty, which LinkTlsAvailable
// reports as a failure.
QList<QSslCipher> LinkCiphers() {
  QList<QSslCipher> ciphers;
  for (const char* name : kCipherNames) {
    const QSslCipher cipher(QString::fromLatin1(name), QSsl::TlsV1_2);
    if (!cipher.isNull()) {
      ciphers.append(cipher);
    }
  }
  return ciphers;
}

}  // namespace

bool LinkTlsAvailable(QString* why) {
  const auto fail = [why](const QString& reason) {
    if (why != nullptr) {
      *why = reason;
    }
    return false;
  };
  if (!QSslSocket::isFeatureSupported(QSsl::SupportedFeature::Psk)) {
    for (const QString& backend : QSslSocket::availableBackends()) {
      if (QSslSocket::isFeatureSupported(QSsl::SupportedFeature::Psk, backend)) {
        // Qt wants the backend chosen before other TLS classes are used, so this function belongs
        // before LinkTlsConfiguration, whose ciphers are looked up in the active backend.
        QSslSocket::setActiveBackend(backend);
        break;
      }
    }
  }
  // Asked again because the loop may have found no backend, or the switch may not have taken
  // effect.
  if (!QSslSocket::isFeatureSupported(QSsl::SupportedFeature::Psk)) {
    return fail(QStringLiteral("this build's TLS (%1) cannot use a pre-shared key")
                    .arg(QSslSocket::activeBackend().isEmpty() ? QStringLiteral("none")
                                                               : QSslSocket::activeBackend()));
  }
  if (LinkCiphers().isEmpty()) {
    return fail(QStringLiteral("this build's TLS (%1) has none of the link's cipher suites")
                    .arg(QSslSocket::activeBackend()));
  }
  return true;
}

QSslConfiguration LinkTlsConfiguration() {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setProtocol(QSsl::TlsV1_2);
  configuration.setCiphers(LinkCiphers());
  // The pre-shared key suites carry no certificate; what authenticates the peer is its holding the
  // key.
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  configuration.setCaCertificates({});
  // No session is resumed: every connection proves the key afresh.
  configuration.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
  configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
  return configuration;
}

// To be called while Qt's request for the key is being handled, since the handshake goes on with
// what the authenticator holds when the handler returns.
void AnswerAsConsole(QSslPreSharedKeyAuthenticator* authenticator, const LinkKey& key) {
  authenticator->setIdentity(key.Identity());
  authenticator->setPreSharedKey(key.secret());
}

bool AnswerAsStation(QSslPreSharedKeyAuthenticator* authenticator, const LinkKey& key) {
  // The identity is the key's fingerprint, so a console with another key is told apart here, and
  // the pre-shared key stays unset.
  if (authenticator->identity() != key.Identity()) {
    return false;
  }
  authenticator->setPreSharedKey(key.secret());
  return true;
}

}  // namespace condora
