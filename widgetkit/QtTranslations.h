// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QLocale>

namespace condora {

// Loads Qt's own translations (the standard buttons of its boxes, its file
// and print dialogs) into the application: those of `system` when it is a
// French locale, French otherwise, since every text of both programs is
// French. True once installed; false when the translations are not on this
// machine.
bool InstallQtTranslations(const QLocale& system);

}  // namespace condora
