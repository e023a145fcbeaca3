// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/Journal.h"

#include <QSqlQuery>
#include <QVariantList>

#include <array>
#include <limits>
#include <utility>

#include "console/derivation/Wording.h"
#include "console/records/SqlStatements.h"

namespace condora::console {

namespace {

// One row ties an action to the key stored in the database and to the French text shown, so both
// directions of the lookup read the same table.
struct ActionName {
  JournalAction action;
  const char* key;
  const char* text;
};

// Keys are stored: never change one.
constexpr std::array<ActionName, 18> kActions{{
    {JournalAction::kCandidateRegistered, "candidate-registered", "Candidat inscrit"},
    {JournalAction::kCandidateChanged, "candidate-changed", "Candidat modifié"},
    {JournalAction::kCandidateDeleted, "candidate-deleted", "Candidat effacé"},
    {JournalAction::kSessionsPurged, "sessions-purged", "Anciennes séances effacées"},
    {JournalAction::kSessionOpened, "session-opened", "Séance ouverte"},
    {JournalAction::kSessionClosed, "session-closed", "Séance close"},
    {JournalAction::kRemarksSaved, "remarks-saved", "Observations enregistrées"},
    {JournalAction::kRemarkAdded, "remark-added", "Observation ajoutée après la clôture"},
    {JournalAction::kRerunStarted, "rerun-started", "Test repris"},
    {JournalAction::kReportPrinted, "report-printed", "Compte rendu imprimé"},
    {JournalAction::kReportSavedPdf, "report-pdf", "Compte rendu enregistré en PDF"},
    {JournalAction::kReportReprinted, "report-reprinted", "Duplicata du compte rendu"},
    {JournalAction::kResultsExported, "results-exported", "Résultats exportés (CSV)"},
    {JournalAction::kNormsExported, "norms-exported", "Normes locales exportées"},
    {JournalAction::kCandidateFileExported, "candidate-file-exported", "Dossier du candidat remis"},
    {JournalAction::kJournalExported, "journal-exported", "Journal exporté"},
    {JournalAction::kSettingsChanged, "settings-changed", "Réglages du centre modifiés"},
    {JournalAction::kLinkKeyMade, "link-key-made", "Clé de la liaison créée"},
}};

// Returns a reference into the constant table, valid for the whole run. A new action needs its row
// there, or it would be journaled under the first row's key.
const ActionName& NameOf(JournalAction action) {
  for (const ActionName& name : kActions) {
    if (name.action == action) {
      return name;
    }
  }
  return kActions.front();  // every action is in the table: not reached
}

}  // namespace

QByteArray JournalActionKey(JournalAction action) { return QByteArray(NameOf(action).key); }

// Compares the characters, not the pointers. An unknown key gives nullopt, which ReadJournal takes
// as a row to pass over.
std::optional<JournalAction> JournalActionFromKey(const QByteArray& key) {
  for (const ActionName& name : kActions) {
    if (key == name.key) {
      return name.action;
    }
  }
  return std::nullopt;
}

QString JournalActionText(JournalAction action) { return QString::fromUtf8(NameOf(action).text); }

// Read from the environment, so the result is empty when neither variable is set.
QString SystemAccount() {
  QString account = qEnvironmentVariable("USER");
  if (account.isEmpty()) {
    account = qEnvironmentVariable("USERNAME");  // Windows
  }
  return account;
}

// An id of 0 means that the action concerns no candidate or no session, and a null time means the
// moment AppendJournal writes the row.
JournalEntry MakeJournalEntry(JournalAction action, qint64 candidateId, qint64 sessionId,
                              const QString& detail, const QDateTime& at) {
  JournalEntry entry;
  entry.action = action;
  entry.candidateId = candidateId;
  entry.sessionId = sessionId;
  entry.detail = detail;
  entry.at = at;
  return entry;
}

// The entry is taken by value because its gaps are filled in here. What the entry names comes
// first, then the actor; after that the account falls back on the system's, and the examiner on
// the session's own.
bool AppendJournal(QSqlDatabase& db, JournalEntry entry, const JournalActor& actor,
                   QString* error) {
  const qint64 atMs =
      entry.at.isNull() ? QDateTime::currentMSecsSinceEpoch() : entry.at.toMSecsSinceEpoch();
  if (entry.examiner.isEmpty()) {
    entry.examiner = actor.examiner;
  }
  if (entry.consoleId.isEmpty()) {
    entry.consoleId = actor.consoleId;
  }
  if (entry.account.isEmpty()) {
    entry.account = actor.account.isEmpty() ? SystemAccount() : actor.account;
  }
  const QString action = QString::fromLatin1(JournalActionKey(entry.action));
  QString statement;
  QVariantList values;
  if (entry.sessionId != 0) {
    // A session's action names the session's candidate, and its examiner
    // when nobody else is named.
    statement = QStringLiteral(
        "INSERT INTO journal (at_ms, examiner, console_id, account, action, candidate_id, "
        "session_id, detail) SELECT ?, CASE WHEN ? = '' THEN examiner ELSE ? END, ?, ?, ?, "
        "candidate_id, id, ? FROM session WHERE id = ?");
    // The values follow the order of the question marks. The examiner is bound twice, once for the
    // CASE test and once for its result. The candidate comes from the session's row, so
    // entry.candidateId is not used on this path.
    values = {atMs,
              sql::Text(entry.examiner),
              sql::Text(entry.examiner),
              sql::Text(entry.consoleId),
              sql::Text(entry.account),
              action,
              sql::Text(entry.detail),
              entry.sessionId};
  } else {
    statement = QStringLiteral(
        "INSERT INTO journal (at_ms, examiner, console_id, account, action, candidate_id, "
        "session_id, detail) VALUES (?, ?, ?, ?, ?, ?, NULL, ?)");
    // A candidate id of 0 is stored as NULL, which ReadJournal turns back into 0.
    values = {atMs,
              sql::Text(entry.examiner),
              sql::Text(entry.consoleId),
              sql::Text(entry.account),
              action,
              entry.candidateId != 0 ? QVariant(entry.candidateId) : QVariant(),
              sql::Text(entry.detail)};
  }
  QString sqlError;
  const std::optional<int> added = sql::ExecCounted(db, statement, values, &sqlError);
  // Selecting from a session that does not exist is no SQL error: the statement succeeds and
  // inserts nothing. The count has to be checked as well, and it decides which of the two messages
  // is given.
  if (!added || *added != 1) {
    *error = QStringLiteral("le journal n’a pas pu être écrit : %1")
                 .arg(added ? QStringLiteral("la séance n’est pas dans les dossiers") : sqlError);
    return false;
  }
  return true;
}

// The dates and the candidate are filtered by the database, the examiner afterwards in the loop. A
// failure gives nullopt, while no match gives an empty list.
std::optional<std::vector<JournalRow>> ReadJournal(QSqlDatabase& db, const JournalFilter& filter,
                                                   QString* error) {
  // The filter's days are local days. An open end is replaced by the extreme value of the type, so
  // the statement keeps the same two conditions.
  const qint64 fromMs = filter.from ? filter.from->startOfDay().toMSecsSinceEpoch()
                                    : std::numeric_limits<qint64>::min();
  // The last day counts in full, up to one millisecond before the next day starts. Adding a day to
  // the date, not 24 hours to a time, stays right when the clocks change.
  const qint64 toMs = filter.to ? filter.to->addDays(1).startOfDay().toMSecsSinceEpoch() - 1
                                : std::numeric_limits<qint64>::max();
  // The LEFT JOIN keeps rows whose candidate is erased or was never named; their candidate columns
  // come back NULL. The loop below reads the columns by position, so the order of this list must
  // not change alone.
  QString statement = QStringLiteral(
      "SELECT j.id, j.at_ms, j.examiner, j.console_id, j.account, j.action, j.candidate_id, "
      "j.session_id, j.detail, c.id, c.surname, c.first_name, c.file_number "
      "FROM journal j LEFT JOIN candidate c ON c.id = j.candidate_id "
      "WHERE j.at_ms >= ? AND j.at_ms <= ?");
  QVariantList values{fromMs, toMs};
  // Matches the number kept in the journal itself, so it still finds the rows of an erased
  // candidate.
  if (filter.candidateId != 0) {
    statement += QStringLiteral(" AND j.candidate_id = ?");
    values << filter.candidateId;
  }
  // Candidates found by their stored search key, as the past sessions are.
  if (const QString needle = SearchKey(filter.candidate.trimmed()); !needle.isEmpty()) {
    // An erased candidate has no search key left, so a filter by name leaves their rows out.
    statement += QStringLiteral(" AND c.search_key LIKE ? ESCAPE '\\'");
    values << sql::ContainsPattern(needle);
  }
  // The id settles the order of rows written in the same millisecond.
  statement += QStringLiteral(" ORDER BY j.at_ms, j.id");
  QString sqlError;
  std::optional<QSqlQuery> q = sql::Run(db, statement, values, &sqlError);
  if (!q) {
    *error = QStringLiteral("Le journal n’a pas pu être lu : %1").arg(sqlError);
    return std::nullopt;
  }
  // The examiner's name is reduced to a search key on both sides, here and in the loop. An empty
  // needle filters nothing.
  const QString examinerNeedle = SearchKey(filter.examiner.trimmed());
  std::vector<JournalRow> rows;
  while (q->next()) {
    const std::optional<JournalAction> action =
        JournalActionFromKey(q->value(5).toString().toLatin1());
    if (!action) {
      continue;  // written by a newer console: not one this one can name
    }
    JournalRow row;
    row.entry.id = q->value(0).toLongLong();
    row.entry.at = QDateTime::fromMSecsSinceEpoch(q->value(1).toLongLong(), Qt::UTC);
    row.entry.examiner = q->value(2).toString();
    row.entry.consoleId = q->value(3).toString();
    row.entry.account = q->value(4).toString();
    row.entry.action = *action;
    // A NULL candidate or session reads as 0, the value used for none.
    row.entry.candidateId = q->value(6).toLongLong();
    row.entry.sessionId = q->value(7).toLongLong();
    row.entry.detail = q->value(8).toString();
    // The joined candidate's own id tells whether they are still in the records. A row that names
    // a number without a match is marked erased; a row that names nobody is not.
    const bool known = !q->value(9).isNull();
    row.erased = row.entry.candidateId != 0 && !known;
    if (known) {
      row.candidate =
          QStringLiteral("%1 %2 (dossier %3)")
              .arg(q->value(10).toString(), q->value(11).toString(), q->value(12).toString());
    }
    // A part of the name is enough to match.
    if (!examinerNeedle.isEmpty() && !SearchKey(row.entry.examiner).contains(examinerNeedle)) {
      continue;
    }
    rows.push_back(std::move(row));
  }
  // next() returns false at the end and on an error alike. Without this check, a reading cut short
  // would pass for the whole journal.
  if (q->lastError().type() != QSqlError::NoError) {
    *error =
        QStringLiteral("Le journal n’a pas pu être lu : %1").arg(sql::ErrorText(q->lastError()));
    return std::nullopt;
  }
  return rows;
}

}  // namespace condora::console
