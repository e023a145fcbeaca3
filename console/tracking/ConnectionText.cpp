// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/ConnectionText.h"

namespace condora::console {

// Words a connection's state in French for the station list: while connecting or waiting, a busy
// station is said before an unrecognised one, and either takes the place of the attempt count or
// the last error.
QString ConnectionText(const StationConnection& connection) {
  switch (connection.state()) {
    case StationConnection::State::kStopped:
      return QStringLiteral("Non suivi");
    case StationConnection::State::kConnecting:
      if (connection.busy()) {
        return QStringLiteral("Poste occupé par une autre console, nouvel essai en cours…");
      }
      if (connection.unrecognised()) {
        return QStringLiteral("Poste non reconnu (clé de la liaison), nouvel essai en cours…");
      }
      // The attempt under way comes after the failed ones, so 2 failures read "essai 3"; the first
      // attempt carries no number.
      return connection.failures() == 0
                 ? QStringLiteral("Connexion en cours…")
                 : QStringLiteral("Connexion en cours (essai %1)…").arg(connection.failures() + 1);
    case StationConnection::State::kConnected:
      return QStringLiteral("Connecté");
    case StationConnection::State::kWaiting: {
      // Rounded up: "dans 1 s" until the attempt is made, never "dans 0 s".
      const int seconds = (connection.retryInMs() + 999) / 1000;
      if (connection.busy()) {
        // A delay of 7001 ms reads "dans 8 s"; at 0 ms the division gives 0, and the floor of 1
        // keeps the text at "dans 1 s".
        return QStringLiteral("Poste occupé par une autre console, nouvel essai dans %1 s")
            .arg(std::max(seconds, 1));
      }
      if (connection.unrecognised()) {
        return QStringLiteral("Poste non reconnu (clé de la liaison), nouvel essai dans %1 s")
            .arg(std::max(seconds, 1));
      }
      // Without an error text the brackets go too, leaving "Déconnecté, nouvel essai…".
      const QString reason = connection.lastError().isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (%1)").arg(connection.lastError());
      return QStringLiteral("Déconnecté%1, nouvel essai dans %2 s")
          .arg(reason)
          .arg(std::max(seconds, 1));
    }
  }
  // Each case above returns, so only a value outside the enumerators gets here.
  return QString();
}

}  // namespace condora::console
