// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/JournalExport.h"

#include "console/report/Csv.h"

namespace condora::report {

// Builds the whole CSV text in memory: the opening that CsvStart gives, a header row, then one
// CsvRow for each journal row in the order it was given. The header and the data rows are two
// separate lists of ten cells, so a column added to one must be added at the same place in the
// other.
QByteArray JournalCsv(const std::vector<console::JournalRow>& rows) {
  QByteArray out = CsvStart();
  out += CsvRow({QStringLiteral("horodatage"), QStringLiteral("action"),
                 QStringLiteral("code_action"), QStringLiteral("examinateur"),
                 QStringLiteral("console"), QStringLiteral("compte"), QStringLiteral("candidat_no"),
                 QStringLiteral("candidat"), QStringLiteral("seance"), QStringLiteral("detail")});
  for (const console::JournalRow& row : rows) {
    const console::JournalEntry& e = row.entry;
    // Times go out in UTC, whatever the machine's zone. An id of 0 stands for none and leaves its
    // cell empty.
    out +=
        CsvRow({e.at.toUTC().toString(Qt::ISODateWithMs), console::JournalActionText(e.action),
                QString::fromLatin1(console::JournalActionKey(e.action)), e.examiner, e.consoleId,
                e.account, e.candidateId != 0 ? QString::number(e.candidateId) : QString(),
                row.erased ? QStringLiteral("(effacé)") : row.candidate,
                e.sessionId != 0 ? QString::number(e.sessionId) : QString(), e.detail});
  }
  return out;
}

}  // namespace condora::report
