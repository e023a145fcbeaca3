// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QIcon>
#include <QString>

namespace condora {

// A program's icon at every size it is drawn at, built into the program, so
// that its windows show it wherever it was started from. `id` is the name of
// its desktop entry ("fr.condora.Station").
QIcon ProgramIcon(const QString& id);

}  // namespace condora
