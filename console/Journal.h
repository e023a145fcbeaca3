// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace condora::console {

// What the journal keeps: every action that changes or discloses a
// candidate's records, written in the same transaction as the action. The
// journal only grows: the console never changes or deletes a row, and the
// records refuse it from any other client too (a trigger on each database).
//
// A row names its candidate and session by their numbers in the records,
// never by a name or a file number, and its detail holds only the console's
// own words: once the candidate is erased, their rows keep the action and
// its time, and nothing personal.
enum class JournalAction {
  kCandidateRegistered,
  kCandidateChanged,
  kCandidateDeleted,
  kSessionsPurged,
  kSessionOpened,
  kSessionClosed,
  kRemarksSaved,
  kRemarkAdded,
  kRerunStarted,
  kReportPrinted,
  kReportSavedPdf,
  kReportReprinted,
  kResultsExported,
  kNormsExported,
  kCandidateFileExported,
  kJournalExported,
  kSettingsChanged,
  kLinkKeyMade,
};

// The key stored in the records ("session-opened", ...), and back.
QByteArray JournalActionKey(JournalAction action);
std::optional<JournalAction> JournalActionFromKey(const QByteArray& key);
// What was done, in French ("Séance ouverte", ...).
QString JournalActionText(JournalAction action);

// Who acts: the examiner named at the console (a session's own examiner for
// what is done in it), the console instance, and the system account the
// console runs under.
struct JournalActor {
  QString examiner;
  QString consoleId;
  QString account;  // empty: this process's user
};
// The system account this process runs under.
QString SystemAccount();

struct JournalEntry {
  qint64 id = 0;  // 0 until stored
  QDateTime at;   // UTC; now when null
  JournalAction action = JournalAction::kSessionOpened;
  qint64 candidateId = 0;  // 0: none
  qint64 sessionId = 0;    // 0: none
  // The console's own words on what was done ("Passage 3, VCM : consigne mal
  // comprise", "12 séances"), never a name, a file number or a path.
  QString detail;
  QString examiner;
  QString consoleId;
  QString account;
};

// An entry of `action` on a candidate and a session (0: none), now.
JournalEntry MakeJournalEntry(JournalAction action, qint64 candidateId, qint64 sessionId,
                              const QString& detail = {}, const QDateTime& at = {});

// Appends `entry`, acted by `actor`, within the caller's transaction. An
// empty examiner in `entry` takes the actor's; for a session's action the
// session's own examiner is taken when the actor names none.
bool AppendJournal(QSqlDatabase& db, JournalEntry entry, const JournalActor& actor, QString* error);

// A journal row as the window and the export show it: the entry, and the
// candidate it names while they are in the records.
struct JournalRow {
  JournalEntry entry;
  QString candidate;    // "DUPRÉ Anne (dossier 2027-014)"; empty once erased or for none
  bool erased = false;  // the row names a candidate no longer in the records
};

// Which rows to list: those whose candidate's name or file number contains
// `candidate`, whose examiner contains `examiner` (case and accents
// ignored), from `from` to `to` included (local dates); all when empty.
struct JournalFilter {
  QString candidate;
  QString examiner;
  std::optional<QDate> from, to;
  // Only the rows of this candidate (their own file); 0: any.
  qint64 candidateId = 0;
};

// The rows the filter keeps, oldest first; nothing, with the reason in
// French, when they cannot be read.
std::optional<std::vector<JournalRow>> ReadJournal(QSqlDatabase& db, const JournalFilter& filter,
                                                   QString* error);

}  // namespace condora::console
