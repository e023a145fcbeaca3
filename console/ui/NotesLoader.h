// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

#include "console/DatabaseTarget.h"
#include "console/norms/NormsNotes.h"

namespace condora::console {

// Works out a session's flags, local ranks and history on a thread of its
// own, with its own connection to the records (ranking reads the whole
// centre's records, too long for a window's thread), and hands them to
// `done` on the thread that asked, unless `receiver` is gone by then.
// Nothing, and `done` is not called, when the records cannot be opened
// there: the error goes to `failed`.
void LoadNotes(const DatabaseTarget& target, qint64 sessionId, QObject* receiver,
               std::function<void(std::array<TestNotes, 4>)> done,
               std::function<void(QString)> failed);

}  // namespace condora::console
