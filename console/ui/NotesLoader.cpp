// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/NotesLoader.h"

#include <utility>

#include "console/records/Records.h"
#include "console/records/RecordsReader.h"

namespace condora::console {

// Runs NotesOfSession through the reader and moves the four resulting sets of notes into `done`,
// which is called without a check and so must not be empty.
void LoadNotes(RecordsReader& reader, qint64 sessionId, QObject* receiver,
               std::function<void(std::array<TestNotes, 4>)> done,
               std::function<void(QString)> failed) {
  reader.Read(
      receiver,
      [sessionId](Records& records, QString*) { return NotesOfSession(records, sessionId); },
      [done = std::move(done)](std::array<TestNotes, 4> notes) { done(std::move(notes)); },
      [failed = std::move(failed)](const QString& error) {
        // Unlike `done`, `failed` may be empty when the caller does not need the reason.
        if (failed) {
          failed(error);
        }
      });
}

}  // namespace condora::console
