// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>

#include "console/norms/NormsNotes.h"

namespace condora::console {

class RecordsReader;

// Works out a session's flags, local ranks and history on the reader's
// thread (ranking reads the whole centre's records, too long for a window's
// thread), and hands them to `done` on the thread that asked, unless
// `receiver` is gone by then. When the records cannot be read, `failed`
// gets the reason instead.
void LoadNotes(RecordsReader& reader, qint64 sessionId, QObject* receiver,
               std::function<void(std::array<TestNotes, 4>)> done,
               std::function<void(QString)> failed);

}  // namespace condora::console
