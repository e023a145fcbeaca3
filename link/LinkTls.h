// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QSslConfiguration>
#include <QString>

#include "link/LinkKey.h"

class QSslPreSharedKeyAuthenticator;

namespace condora {

// The secured examiner link: TLS 1.2 with the centre's key as pre-shared
// key and no certificate. A handshake completes only between two ends that
// hold the same key, and each end's last handshake message proves it to the
// other; everything after it is encrypted and authenticated with keys drawn
// from it. ECDHE-PSK comes first, so that a key found later does not open
// the links recorded before.
//
// The console is the TLS client, the station the server; the bytes inside
// the channel are the plain link's, unchanged.

// Whether this build's TLS can carry the secured link: a backend with
// pre-shared keys and at least one of the link's cipher suites. Picks such
// a backend when the default one cannot (Windows' own, Schannel, has no
// pre-shared keys). False, with the reason in English, when none can.
bool LinkTlsAvailable(QString* why = nullptr);

// The configuration of both ends: TLS 1.2 exactly, the link's cipher
// suites alone, no certificate asked or checked.
QSslConfiguration LinkTlsConfiguration();

// The console's answer to the station's request for the key.
void AnswerAsConsole(QSslPreSharedKeyAuthenticator* authenticator, const LinkKey& key);

// The station's answer to the console's request: the key when the console
// names this key; otherwise none, and the handshake fails. False in that
// case.
bool AnswerAsStation(QSslPreSharedKeyAuthenticator* authenticator, const LinkKey& key);

}  // namespace condora
