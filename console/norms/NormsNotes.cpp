// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/norms/NormsNotes.h"

#include <QLocale>

#include "console/Wording.h"
#include "console/norms/History.h"
#include "console/norms/LocalNorms.h"
#include "console/norms/Validity.h"

namespace condora::console {

namespace {

// The notes are French sentences, in the report as in the windows.
QLocale French() { return QLocale(QLocale::French, QLocale::France); }

}  // namespace

// Both figures pass through the French locale, so 1312 gets its thousands separator, and they are
// set by one arg call, in a single pass over the text.
QString DepositText(TestId test, const Deposit& d) {
  const QLocale locale = French();
  switch (test) {
    case TestId::kChronoscope:
      return QStringLiteral("moyenne %1 ms, %2 erreur(s)")
          .arg(locale.toString(d.first), locale.toString(d.second));
    case TestId::kVcm:
      return QStringLiteral("%1 erreur(s)").arg(locale.toString(d.first));
    case TestId::kCoordination:
      return QStringLiteral("%1 sortie(s), %2 ms hors route par sortie")
          .arg(locale.toString(d.first), locale.toString(d.second));
    case TestId::kLahy:
      return QStringLiteral("temps total %1 u, %2 erreur(s)")
          .arg(locale.toString(d.first), locale.toString(d.second));
  }
  return {};
}

// Fills blank notes in three passes (doubts, ranks, history), each writing to the slot of its
// test, so TestId's values must stay within 0 to 3. An unknown session gives four blank notes.
std::array<TestNotes, 4> NotesOfSession(const Records& records, qint64 sessionId) {
  std::array<TestNotes, 4> out;
  const std::optional<Session> session = records.FindSession(sessionId);
  if (!session) {
    return out;
  }
  const std::vector<StoredRun> runs = records.RunsOfSession(sessionId);
  for (TestId test : kAllTests) {
    const StoredRun* retained = nullptr;
    // There is no break: a later match replaces an earlier one, so the order RunsOfSession gives
    // decides. With runs 1 and 2 complete and 3 not, run 2 is kept.
    for (const StoredRun& r : runs) {
      if (r.run.test == test && r.run.state == RunState::kComplete && r.run.deposit) {
        retained = &r;
      }
    }
    if (retained) {
      for (ValidityFlag flag : retained->flags) {
        out[std::size_t(test)].flags
            << QStringLiteral("Résultat douteux : ") + ValidityFlagText(flag);
      }
    }
  }
  for (const ScoreRank& rank : RankSession(records, sessionId)) {
    out[std::size_t(TestOfScore(rank.score))].ranks
        << QStringLiteral("%1 (%2) : %3")
               .arg(NormScoreName(rank.score), French().toString(rank.value), rank.Text());
  }
  for (const TestHistory& h : HistoryOf(records, *session)) {
    // A comparison needs both an earlier session and a deposit of this test in it; otherwise the
    // history stays empty.
    if (!h.previous || !h.before) {
      continue;
    }
    QString text =
        QStringLiteral("Séance précédente du %1 : %2")
            .arg(h.previous->openedAt.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")),
                 DepositText(h.test, *h.before));
    // A level of 0 means none to show: the figures then stand alone.
    if (h.beforeLevel > 0) {
      text += QStringLiteral(", niveau %1").arg(LevelName(h.beforeLevel));
    }
    // The change is worded only after today's level, since it would have nothing to refer to
    // without it.
    if (h.today && h.todayLevel > 0) {
      text += QStringLiteral(" ; aujourd’hui niveau %1").arg(LevelName(h.todayLevel));
      if (!h.change.isEmpty()) {
        text += QStringLiteral(" : ") + h.change;
      }
    }
    out[std::size_t(h.test)].history = text + u'.';
  }
  return out;
}

}  // namespace condora::console
