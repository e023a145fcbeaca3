// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include "console/connection/StationConnection.h"

namespace condora::console {

// What the station list says about a connection: "Connecté",
// "Connexion en cours…", "Déconnecté, nouvel essai dans 8 s".
QString ConnectionText(const StationConnection& connection);

}  // namespace condora::console
