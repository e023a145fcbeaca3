#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "console/Records.h"

namespace condora::console {

// What the session view and the report print beside a test's verdict,
// which they leave as the station computed it.
struct TestNotes {
  // "Résultat douteux : …", one per validity flag of the retained run.
  QStringList flags;
  // One line per deposited score: its local rank, or why there is none.
  QStringList ranks;
  // The previous closed session's figures and level beside today's, with
  // the change in words; empty when there is none.
  QString history;
  bool empty() const { return flags.isEmpty() && ranks.isEmpty() && history.isEmpty(); }
};

// "faible", "correct", "élevé" for levels 1 to 3, empty otherwise.
QString NotesLevelName(int level);
// A test's deposited figures in words ("moyenne 312 ms, 2 erreurs").
QString DepositText(TestId test, const Deposit& deposit);

// The notes of each test of a session (indexed by TestId), read from the
// records: may take a while on a large centre, so not on a window's thread.
std::array<TestNotes, 4> NotesOfSession(const Records& records, qint64 sessionId);

}  // namespace condora::console
