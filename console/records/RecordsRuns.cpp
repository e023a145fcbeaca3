// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <functional>
#include <limits>
#include <set>

#include "console/derivation/Wording.h"
#include "console/records/Membership.h"
#include "console/records/Records.h"
#include "console/records/RecordsInternal.h"
#include "console/records/RecordsSchema.h"
#include "console/records/RecordsWriter.h"
#include "console/records/SqlStatements.h"

namespace condora::console {

// ---------------------------------------------------------------------------
// Derived runs

namespace {

// Adds the per-second reports of a coordination run, from the `from`-th on.
bool InsertSeconds(QSqlDatabase& db, qint64 runId, const std::vector<CoordinationReport>& series,
                   size_t from, QString* error) {
  // Starts at `from`, so with 3 seconds stored and 5 in the series only indexes 3 and 4 are added.
  // When `from` equals the size nothing is written and the call succeeds.
  for (size_t i = from; i < series.size(); ++i) {
    const CoordinationReport& r = series[i];
    if (!ExecBound(
            db,
            QStringLiteral("INSERT INTO coordination_second (run_id, second, mean_car1, "
                           "mean_car2, mean_both, exits_car1, exits_car2, exits_both, at_ms) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {runId, r.second, r.meanCar1, r.meanCar2, r.meanBoth, r.exitsCar1, r.exitsCar2,
             r.exitsBoth, qint64(r.arrivalMs)},
            error)) {
      // The rows added before the failing one stay in the transaction; its rollback by the caller
      // takes them away.
      return false;
    }
  }
  return true;
}

// The figures of a run, in the order of kRunColumns.
const QStringList kRunColumns{
    QStringLiteral("test"),
    QStringLiteral("state"),
    QStringLiteral("started_ms"),
    QStringLiteral("last_message_ms"),
    QStringLiteral("finished_ms"),
    QStringLiteral("first_score"),
    QStringLiteral("second_score"),
    QStringLiteral("differences"),
    QStringLiteral("chrono_mode"),
    QStringLiteral("chrono_step_count"),
    QStringLiteral("chrono_presented"),
    QStringLiteral("chrono_finished_steps"),
    QStringLiteral("chrono_mean"),
    QStringLiteral("chrono_mean_text"),
    QStringLiteral("chrono_deviation"),
    QStringLiteral("chrono_additions"),
    QStringLiteral("chrono_missed"),
    QStringLiteral("chrono_total"),
    QStringLiteral("vcm_errors"),
    QStringLiteral("vcm_omissions"),
    QStringLiteral("vcm_seconds"),
    QStringLiteral("coordination_trial"),
    QStringLiteral("coordination_mean_both_text"),
    QStringLiteral("lahy_errors"),
    QStringLiteral("lahy_error_time"),
    QStringLiteral("lahy_mean_error_time"),
    QStringLiteral("lahy_total_time"),
    QStringLiteral("validity"),
    QStringLiteral("start_note"),
};

// Gives one value for each entry of kRunColumns, 29 in all, at the same position. The statements
// bind by position, so a column added to one list has to be added to the other at the same place,
// and to the SELECT of RunsOfSession. The validity flags are worked out here from the run, at each
// write.
QVariantList RunValues(const TestRun& run) {
  const ChronoscopeFigures& c = run.chronoscope;
  return {QString::fromLatin1(TestKey(run.test)),
          QString::fromLatin1(RunStateKey(run.state)),
          qint64(run.startedMs),
          Nullable(run.lastMessageMs),
          Nullable(run.finishedMs),
          run.deposit ? QVariant(run.deposit->first) : QVariant(),
          run.deposit ? QVariant(run.deposit->second) : QVariant(),
          Text(run.differences.join(u'\n')),
          c.mode,
          c.stepCount,
          c.presented,
          c.finishedSteps,
          c.mean,
          Text(c.meanText),
          c.deviation,
          c.additions,
          c.missed,
          c.total,
          run.vcm.errors,
          run.vcm.omissions,
          run.vcm.seconds,
          run.coordination.trial ? 1 : 0,
          Text(run.coordination.lastMeanBothText),
          run.lahy.errors,
          run.lahy.errorTime,
          run.lahy.meanErrorTime,
          run.lahy.totalTime,
          Text(ValidityFlagsText(CheckValidity(run))),
          Text(run.start)};
}

// Only adds steps. A caller that updates a stored run deletes the old ones first, as SaveRunRows
// does. A step without a reaction time is stored with NULL, which RunsOfSession keeps apart from a
// time of 0 ms.
bool InsertSteps(QSqlDatabase& db, qint64 runId, const std::vector<ChronoscopeStep>& steps,
                 QString* error) {
  for (const ChronoscopeStep& step : steps) {
    if (!ExecBound(
            db,
            QStringLiteral("INSERT INTO chronoscope_step (run_id, number, outcome, "
                           "reaction_ms, recovered) VALUES (?, ?, ?, ?, ?)"),
            {runId, step.number, QString::fromLatin1(StepOutcomeKey(step.outcome)),
             step.reactionMs ? QVariant(*step.reactionMs) : QVariant(), step.recovered ? 1 : 0},
            error)) {
      return false;
    }
  }
  return true;
}

// Adds the run as a new row with its steps and seconds.
std::optional<qint64> InsertRun(QSqlDatabase& db, qint64 sessionId, int number, const TestRun& run,
                                QString* error) {
  // The session and the number lead the list because the statement names those two columns before
  // kRunColumns. The marks are counted from the values, 2 + 29 = 31, so a longer column list needs
  // no change here.
  QVariantList values{sessionId, number};
  values += RunValues(run);
  QStringList marks;
  for (int i = 0; i < int(values.size()); ++i) {
    marks << QStringLiteral("?");
  }
  const std::optional<qint64> runId = sql::InsertReturningId(
      db,
      QStringLiteral("INSERT INTO test_run (session_id, number, %1) VALUES (%2) RETURNING id")
          .arg(kRunColumns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
      values, error);
  // Steps and seconds refer to the new row by its id, so the row comes first. If one of them fails
  // the run's row is already inserted, so this has to run inside a transaction that the caller
  // rolls back.
  if (!runId || !InsertSteps(db, *runId, run.chronoscope.steps, error) ||
      !InsertSeconds(db, *runId, run.coordination.series, 0, error)) {
    return std::nullopt;
  }
  return runId;
}

// Sums up what is stored of a run's series: how many seconds and which was the last. For an empty
// series the last second is 0, a filler that SaveRunRows does not compare when the count is 0.
WrittenRun Written(qint64 runId, const TestRun& run) {
  const std::vector<CoordinationReport>& series = run.coordination.series;
  return WrittenRun{runId, series.size(), series.empty() ? 0 : series.back().second};
}

// Stores the run as its session's `number`-th: a new row, or the row already
// there brought up to date. A coordination run's per-second series only
// grows as its reports come, so only the seconds not stored yet are added;
// a series that does not extend what is stored is written again whole.
// `written`, when given, is what the same connection committed of the run
// before (an id of 0: nothing known), so that the run is not read back; a
// row it names that is gone is looked up again. It is brought up to date.
bool SaveRunRows(QSqlDatabase& db, qint64 sessionId, int number, const TestRun& run, QString* error,
                 WrittenRun* written = nullptr) {
  // The separator carries the mark of each column but the last, whose mark stands in the pattern.
  // Two columns a and b would give "SET a = ?, b = ? WHERE id = ?". The id is therefore bound
  // after the run's values.
  static const QString update = QStringLiteral("UPDATE test_run SET %1 = ? WHERE id = ?")
                                    .arg(kRunColumns.join(QStringLiteral(" = ?, ")));
  const QVariantList values = RunValues(run);
  // Stays empty until a stored row is known to have been updated; while it is empty the row is
  // looked up by session and number.
  std::optional<WrittenRun> known;
  if (written != nullptr && written->id != 0) {
    // The update doubles as the test of whether the remembered row still exists. One row changed
    // means it does, and what is remembered of its seconds is used; 0 means the row is gone, as
    // after ReplaceRuns, which gives the runs new ids.
    const std::optional<int> changed =
        sql::ExecCounted(db, update, QVariantList(values) << written->id, error);
    if (!changed) {
      return false;
    }
    if (*changed == 1) {
      known = *written;
    }
  }
  if (!known) {
    const std::optional<QVariantList> found = sql::FirstRow(
        db, QStringLiteral("SELECT id FROM test_run WHERE session_id = ? AND number = ?"),
        {sessionId, number}, error);
    // No value means the query failed, while an empty list means it ran and found no row. Only the
    // second may lead to an insert.
    if (!found) {
      return false;
    }
    if (found->isEmpty()) {
      // InsertRun writes the steps and the whole series too, so nothing is left to do afterwards.
      // `written` changes only if it succeeds.
      const std::optional<qint64> inserted = InsertRun(db, sessionId, number, run, error);
      if (inserted && written != nullptr) {
        *written = Written(*inserted, run);
      }
      return inserted.has_value();
    }
    const qint64 runId = found->value(0).toLongLong();
    if (!ExecBound(db, update, QVariantList(values) << runId, error)) {
      return false;
    }
    // Nothing is known yet of the stored seconds. The zeros stand as they are for other tests,
    // which do not reach the series part below.
    known = WrittenRun{runId, 0, 0};
    if (run.test == TestId::kCoordination) {
      // With no second stored, count(*) is 0 and max(second) is NULL, which reads as 0. The count
      // of 0 then makes the whole series be added.
      const std::optional<QVariantList> stored = sql::FirstRow(
          db,
          QStringLiteral("SELECT count(*), max(second) FROM coordination_second WHERE run_id = ?"),
          {runId}, error);
      if (!stored || stored->size() != 2) {
        return false;
      }
      known->seconds = size_t(stored->at(0).toLongLong());
      known->lastSecond = stored->at(1).toInt();
    }
  }
  // The run's own row is up to date from here on. Its steps are deleted and written again whole,
  // since a step already stored may have changed, while its seconds are only added to where
  // possible.
  const qint64 runId = known->id;
  // Only a chronoscope run has steps; a run never changes its test.
  if (run.test == TestId::kChronoscope &&
      (!ExecBound(db, QStringLiteral("DELETE FROM chronoscope_step WHERE run_id = ?"), {runId},
                  error) ||
       !InsertSteps(db, runId, run.chronoscope.steps, error))) {
    return false;
  }
  if (run.test == TestId::kCoordination) {
    const std::vector<CoordinationReport>& series = run.coordination.series;
    const size_t count = known->seconds;
    // Count and last second stand for the stored part. With 3 seconds stored, the last being 3, a
    // series of 1 to 5 has series[2].second == 3 and gets seconds 4 and 5. A series of 1 and 2 is
    // shorter than what is stored, so it is written again. The count is tested first, which keeps
    // count - 1 inside the series.
    const bool extends =
        count <= series.size() && (count == 0 || known->lastSecond == series[count - 1].second);
    // In the second branch the delete must succeed before the insert from index 0 is tried;
    // otherwise the old and new seconds of one run would stand side by side.
    const bool stored =
        extends ? InsertSeconds(db, runId, series, count, error)
                : ExecBound(db, QStringLiteral("DELETE FROM coordination_second WHERE run_id = ?"),
                            {runId}, error) &&
                      InsertSeconds(db, runId, series, 0, error);
    if (!stored) {
      return false;
    }
  }
  // Updated last, so a failure above leaves the caller's record alone. The transaction may still
  // be rolled back after this, which is why Commit forgets these records when it fails.
  if (written != nullptr) {
    *written = Written(runId, run);
  }
  return true;
}

}  // namespace

// Called by CloseSession once the session's row is closed, inside the same transaction. It derives
// the session again from the raw log and saves those runs that are stored as running but ended in
// the derivation. A run that the derivation lacks, or still has running, is left to the update
// that follows in CloseSession.
bool Records::EndRunsAsTheRawLogSays(QSqlDatabase& db, qint64 id, QString* error) {
  std::optional<QSqlQuery> running =
      sql::Run(db, QStringLiteral("SELECT number FROM test_run WHERE session_id = ? AND state = ?"),
               {id, QString::fromLatin1(RunStateKey(RunState::kRunning))}, error);
  if (!running) {
    return false;
  }
  // The numbers are copied out before anything else is done on the connection, since the loop at
  // the end updates the very rows this query selects.
  std::vector<int> numbers;
  while (running->next()) {
    numbers.push_back(running->value(0).toInt());
  }
  // With nothing left running, the reading and replaying of the raw log is spared.
  if (numbers.empty()) {
    return true;
  }
  // The words that ended a run may be stored before the run's own row is
  // written again (they are read, and the row derived, on another thread):
  // the raw log up to the close says how it ended.
  const std::optional<Session> session = FindSession(id);
  if (!session) {
    *error = TakeReadError();
    return false;
  }
  const SessionDerivation derived = DeriveSession(*this, *session, RawLogOfSession(id));
  // The reading methods return what they got and leave a failure in the read error. Without this
  // check a log read only in part would pass for a whole one, and runs would be saved from it.
  if (const QString failed = TakeReadError(); !failed.isEmpty()) {
    *error = failed;
    return false;
  }
  for (const int number : numbers) {
    // Run numbers start at 1 and the derivation's list at 0, so run 3 is runs()[2]. A number of 0
    // would wrap to a huge index; the tests of the number and of the size come before the list is
    // touched.
    const size_t index = size_t(number - 1);
    if (number >= 1 && index < derived.runs().size() &&
        derived.runs()[index].state != RunState::kRunning &&
        !SaveRunRows(db, id, number, derived.runs()[index], error, nullptr)) {
      return false;
    }
  }
  return true;
}

// Hands the save to Submit as a closure with its own copy of the run, so later changes to the
// caller's run do not reach it. It passes no WrittenRun, so the stored row is looked up by session
// and number.
WriteStatus Records::SaveRun(qint64 sessionId, int number, const TestRun& run) {
  Pending write;
  write.what = QStringLiteral("Le test %1 de la séance %2").arg(TestName(run.test)).arg(sessionId);
  write.write = [sessionId, number, run](QSqlDatabase& db, QString* e) {
    // The norms are refreshed only after the run's rows are saved, and with the same database
    // handle, so that they follow from the new figures.
    return SaveRunRows(db, sessionId, number, run, e) && RefreshNormsOfClosed(db, {sessionId}, e);
  };
  return Submit(std::move(write));
}

// Carries out the writes in the order given, in one transaction: they are stored together or not
// at all. The first that fails ends the batch, and its message goes to `error`.
bool Records::Commit(const std::vector<RecordWrite>& writes, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  // Also the way back after a dropped connection, which the end of this method closes so that the
  // next call opens it here.
  if (!db.isOpen() && !db.open()) {
    *error = sql::ErrorText(db.lastError());
    return false;
  }
  if (!writeStatements_) {
    writeStatements_ = std::make_unique<sql::StatementCache>(connectionName_);
  }
  QString sqlError;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    // A named local, so that it lasts through all the writes and the refresh of the norms.
    const sql::CachedStatements prepared(*writeStatements_);
    // Sessions whose runs or close were written: once closed, their
    // candidates' places in the norms follow.
    std::set<qint64> normsChanged;
    for (const RecordWrite& w : writes) {
      if (w.kind == RecordWrite::Kind::kRun || w.kind == RecordWrite::Kind::kClose) {
        // A set, so a session whose run is written ten times in one batch has its norms refreshed
        // once.
        normsChanged.insert(w.sessionId);
      }
      bool done = false;
      switch (w.kind) {
        case RecordWrite::Kind::kRaw:
          done = InsertRaw(db, w.raw, e);
          break;
        case RecordWrite::Kind::kRun:
          // A run not met before gets a fresh entry here, whose id of 0 makes SaveRunRows look the
          // row up. From the second write on, the entry spares that lookup.
          done = SaveRunRows(db, w.sessionId, w.number, w.run, e,
                             &writtenRuns_[{w.sessionId, w.number}]);
          break;
        case RecordWrite::Kind::kRemarks:
          // Only -1, a failed statement, counts as a failure. A count of 0, for a session closed
          // meanwhile or opened by another console, passes, so it does not undo the other writes
          // of the batch. SetRemarks is stricter and asks for exactly one row.
          done = SetOwnRemarks(db, w.sessionId, w.remarks, e) >= 0;
          break;
        case RecordWrite::Kind::kClose:
          // A session already closed gives 0 and passes too, so a close that is sent twice does no
          // harm and keeps its first time.
          done = CloseOwnSession(db, w.sessionId, w.atMs, e) >= 0;
          break;
      }
      if (!done) {
        return false;
      }
    }
    // Done once after the last write, so that a run and the close of its session in the same batch
    // both count.
    return RefreshNormsOfClosed(db, normsChanged, e);
  });
  if (!ok) {
    *error = sqlError;
    // What the rolled back writes said of their runs is not stored.
    writtenRuns_.clear();
    // A connection the server dropped is opened again on the next try, its
    // statements prepared again.
    if (db.isOpenError() || !db.isOpen() || db.lastError().type() == QSqlError::ConnectionError) {
      // Prepared statements belong to the connection they were prepared on, so they are let go
      // before it is closed.
      writeStatements_->Clear();
      db.close();
    }
  }
  return ok;
}

// Reads the runs first, then the steps and seconds of each by its row id. A failed read gives a
// short or empty list, and the failure shows only in the read error. The columns are read by
// position: id and number, then kRunColumns in order, so entry n of that list is value n + 2.
std::vector<StoredRun> Records::RunsOfSession(qint64 sessionId) const {
  QSqlQuery q = Select(
      connectionName_, &readError_,
      QStringLiteral(
          "SELECT id, number, test, state, started_ms, last_message_ms, finished_ms, first_score, "
          "second_score, differences, chrono_mode, chrono_step_count, chrono_presented, "
          "chrono_finished_steps, chrono_mean, chrono_mean_text, chrono_deviation, "
          "chrono_additions, chrono_missed, chrono_total, vcm_errors, vcm_omissions, vcm_seconds, "
          "coordination_trial, coordination_mean_both_text, lahy_errors, lahy_error_time, "
          "lahy_mean_error_time, lahy_total_time, validity, start_note FROM test_run "
          "WHERE session_id = ? "
          "ORDER BY number"),
      {sessionId});
  std::vector<StoredRun> out;
  while (q.next()) {
    StoredRun s;
    s.id = q.value(0).toLongLong();
    s.sessionId = sessionId;
    s.number = q.value(1).toInt();
    TestRun& r = s.run;
    // A key this program does not know falls back to a fixed value instead of dropping the run.
    // For the state it is kAbandoned, so an unknown state is not taken for a run under way.
    r.test = TestFromKey(q.value(2).toByteArray()).value_or(TestId::kChronoscope);
    r.state = RunStateFromKey(q.value(3).toByteArray()).value_or(RunState::kAbandoned);
    r.startedMs = q.value(4).toLongLong();
    r.lastMessageMs = q.value(5).isNull() ? 0 : q.value(5).toLongLong();
    r.finishedMs = q.value(6).isNull() ? 0 : q.value(6).toLongLong();
    // RunValues writes both scores or neither, so the first alone tells whether there was a
    // deposit. A score of 0 is a real score; NULL means none.
    if (!q.value(7).isNull()) {
      r.deposit = Deposit{q.value(7).toInt(), q.value(8).toInt()};
    }
    const QString differences = q.value(9).toString();
    // Splitting an empty text would give a list of one empty line, so a run without differences
    // would come back with one.
    if (!differences.isEmpty()) {
      r.differences = differences.split(u'\n');
    }
    ChronoscopeFigures& c = r.chronoscope;
    c.mode = q.value(10).toInt();
    c.stepCount = q.value(11).toInt();
    c.presented = q.value(12).toInt();
    c.finishedSteps = q.value(13).toInt();
    c.mean = q.value(14).toDouble();
    c.meanText = q.value(15).toString().toLatin1();
    c.deviation = q.value(16).toDouble();
    c.additions = q.value(17).toInt();
    c.missed = q.value(18).toInt();
    c.total = q.value(19).toInt();
    r.vcm = VcmFigures{q.value(20).toInt(), q.value(21).toInt(), q.value(22).toInt()};
    r.coordination.trial = q.value(23).toInt() != 0;
    r.coordination.lastMeanBothText = q.value(24).toString().toLatin1();
    r.lahy = LahyFigures{q.value(25).toInt(), q.value(26).toDouble(), q.value(27).toDouble(),
                         q.value(28).toDouble()};
    // The flags are those stored when the run was last written; they are not worked out again
    // here.
    s.flags = ValidityFlagsFromText(q.value(29).toString());
    r.start = q.value(30).toString();
    out.push_back(std::move(s));
  }
  // The loop ends in the same way on the last row and on an error, so the query is handed over to
  // have a failure noted.
  NoteRead(q);
  for (StoredRun& s : out) {
    QSqlQuery steps = Select(
        connectionName_, &readError_,
        QStringLiteral("SELECT number, outcome, reaction_ms, recovered FROM chronoscope_step "
                       "WHERE run_id = ? ORDER BY number"),
        {s.id});
    while (steps.next()) {
      ChronoscopeStep step;
      step.number = steps.value(0).toInt();
      step.outcome =
          StepOutcomeFromKey(steps.value(1).toByteArray()).value_or(StepOutcome::kMissed);
      if (!steps.value(2).isNull()) {
        step.reactionMs = steps.value(2).toDouble();
      }
      step.recovered = steps.value(3).toInt() != 0;
      s.run.chronoscope.steps.push_back(step);
    }
    NoteRead(steps);
    QSqlQuery seconds =
        Select(connectionName_, &readError_,
               QStringLiteral(
                   "SELECT second, mean_car1, mean_car2, mean_both, exits_car1, exits_car2, "
                   "exits_both, at_ms FROM coordination_second WHERE run_id = ? ORDER BY second"),
               {s.id});
    while (seconds.next()) {
      CoordinationReport r;
      r.second = seconds.value(0).toInt();
      r.meanCar1 = seconds.value(1).toDouble();
      r.meanCar2 = seconds.value(2).toDouble();
      r.meanBoth = seconds.value(3).toDouble();
      r.exitsCar1 = seconds.value(4).toInt();
      r.exitsCar2 = seconds.value(5).toInt();
      r.exitsBoth = seconds.value(6).toInt();
      r.arrivalMs = seconds.value(7).toLongLong();
      s.run.coordination.series.push_back(r);
    }
    NoteRead(seconds);
  }
  return out;
}

// Replays a log with no knowledge of the session or of the station before it: sent entries go in
// as commands, received bytes through the reader as messages. The reader is kept across entries,
// because a message may begin in one and end in the next. RebuildSession falls back on this when
// the session's row is not found.
SessionDerivation DeriveFromRawLog(const std::vector<RawEntry>& entries) {
  SessionDerivation derivation;
  MessageReader reader;
  for (const RawEntry& entry : entries) {
    if (entry.direction == RawEntry::Direction::kSent) {
      derivation.OnCommand(entry.bytes, entry.atMs, entry.note);
      continue;
    }
    reader.Feed(entry.bytes, std::chrono::milliseconds(entry.atMs));
    for (const LinkMessage& message : reader.Take()) {
      derivation.OnMessage(message, entry.atMs);
    }
  }
  return derivation;
}

SessionDerivation DeriveSession(const Records& records, const Session& session,
                                const std::vector<RawEntry>& entries) {
  const std::int64_t openedMs = MsOf(session.openedAt);
  std::vector<RawEntry> before;
  // Fetches what passed on the station from kRunsUnderWayLookbackMs before the opening up to the
  // opening. The session's own entries are left out, since they come in `entries` and would
  // otherwise be replayed twice.
  for (RawEntry& entry :
       records.RawLogOfStation(session.stationName, openedMs - kRunsUnderWayLookbackMs, openedMs)) {
    if (entry.sessionId != session.id) {
      before.push_back(std::move(entry));
    }
  }
  return DeriveSession(session, before, entries);
}

SessionDerivation DeriveSession(const Session& session, const std::vector<RawEntry>& before,
                                const std::vector<RawEntry>& entries) {
  // The station as it stood when the session opened.
  SessionDerivation seen;
  // The station's view has a reader of its own, because it may hold the beginning of a message
  // received before the session opened, which the session's reader must not have.
  MessageReader seenReader;
  const auto seeEntry = [&](const RawEntry& entry, std::vector<LinkMessage>* read) {
    if (entry.direction == RawEntry::Direction::kSent) {
      seen.OnCommand(entry.bytes, entry.atMs);
      return;
    }
    seenReader.Feed(entry.bytes, std::chrono::milliseconds(entry.atMs));
    for (LinkMessage& message : seenReader.Take()) {
      // The message is used before it is moved into `read`; after the move its content can no
      // longer be relied on.
      seen.OnMessage(message, entry.atMs);
      if (read != nullptr) {
        read->push_back(std::move(message));
      }
    }
  };
  for (const RawEntry& entry : before) {
    seeEntry(entry, nullptr);
  }
  ForeignRuns foreign;
  // Taken between the two replays: after the earlier entries, so that runs begun before the
  // opening are known, and before the session's first entry, so that its own runs are not marked.
  foreign.MarkUnderWay(seen);

  SessionDerivation derivation;
  MessageReader reader;
  for (const RawEntry& entry : entries) {
    if (entry.direction == RawEntry::Direction::kSent) {
      seeEntry(entry, nullptr);
      derivation.OnCommand(entry.bytes, entry.atMs);
      continue;
    }
    // The session's reader cuts its own messages; the station's view reads
    // the same bytes to tell a continued run from a new one.
    std::vector<LinkMessage> seenMessages;
    // The station's view takes in the whole entry before the first of its messages is judged
    // below, so Continues compares with the station as it stands after these bytes.
    seeEntry(entry, &seenMessages);
    reader.Feed(entry.bytes, std::chrono::milliseconds(entry.atMs));
    for (const LinkMessage& message : reader.Take()) {
      // A message that continues a run begun before the session is kept out of its derivation;
      // that run belongs to what went before.
      if (!foreign.Continues(message, seen, derivation)) {
        derivation.OnMessage(message, entry.atMs);
      }
    }
  }
  // No message can end a run once its session is closed, so one still running is interrupted at
  // the closing time. In an open session it is left running.
  if (!session.open()) {
    derivation.InterruptRunning(MsOf(session.closedAt));
  }
  return derivation;
}

// Needs a transaction around it: the old runs are deleted first, and a failed insert would
// otherwise leave the session without them. The new rows get new ids.
bool Records::ReplaceRuns(QSqlDatabase& db, qint64 sessionId, const SessionDerivation& derivation,
                          QString* error) {
  if (!DeleteRunsWhere(db, QStringLiteral("SELECT id FROM test_run WHERE session_id = ?"),
                       {sessionId}, error)) {
    return false;
  }
  // Index 0 becomes run 1, the numbering that EndRunsAsTheRawLogSays turns back into an index.
  for (int i = 0; i < int(derivation.runs().size()); ++i) {
    if (!InsertRun(db, sessionId, i + 1, derivation.runs()[i], error)) {
      return false;
    }
  }
  return true;
}

// Derives the runs again from the raw log and puts them in place of the stored ones, with the
// norms refreshed in the same transaction. The raw log itself is only read.
std::optional<SessionDerivation> Records::RebuildSession(qint64 sessionId, QString* error) {
  const std::optional<Session> session = FindSession(sessionId);
  SessionDerivation derivation = session
                                     ? DeriveSession(*this, *session, RawLogOfSession(sessionId))
                                     : DeriveFromRawLog(RawLogOfSession(sessionId));
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    return ReplaceRuns(db, sessionId, derivation, e) && RefreshNormsOfClosed(db, {sessionId}, e);
  });
  if (!ok) {
    *error = QStringLiteral("Les résultats de la séance %1 n’ont pas pu être refaits : %2")
                 .arg(sessionId)
                 .arg(sqlError);
    return std::nullopt;
  }
  // The result is dropped on purpose: what changed in the replay has just been stored, so the
  // caller gets a derivation with those changes already taken.
  derivation.TakeChanged();
  return derivation;
}

namespace records_internal {

// Succeeds both when the entry is added and when its key was there already, so a batch can be sent
// again whole. An entry without a key is stored with NULL, which conflicts with nothing, and is
// added each time. A session id of 0 becomes NULL, the mark by which PurgeOlderThan finds entries
// of no session.
bool InsertRaw(QSqlDatabase& db, const RawEntry& entry, QString* error) {
  const std::optional<int> added = sql::ExecCounted(
      db,
      // An entry whose key is there already was written by an attempt whose
      // outcome its writer could not know: it stays as it is, once.
      QStringLiteral("INSERT INTO raw_log (station_name, station_address, session_id, direction, "
                     "at_ms, bytes, chunk_key, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                     "ON CONFLICT (chunk_key) DO NOTHING"),
      {Text(entry.stationName), Text(entry.stationAddress),
       entry.sessionId == 0 ? QVariant() : QVariant(entry.sessionId), int(entry.direction),
       qint64(entry.atMs), entry.bytes, entry.key.isEmpty() ? QVariant() : QVariant(entry.key),
       entry.note.isEmpty() ? QVariant() : QVariant(entry.note)},
      error);
  if (!added) {
    return false;
  }
  // A test started again is journaled with its start word, in its
  // transaction; the journal keeps the reason's kind, never the examiner's
  // own words.
  if (*added == 1 && !entry.note.isEmpty() && entry.sessionId != 0) {
    // Takes what stands before the first " : ", so "Panne : bruit en salle" gives "Panne". A note
    // without that separator is taken whole. As only a newly added row gets here, an entry sent
    // twice is journaled once.
    const QString kind = entry.note.section(QStringLiteral(" : "), 0, 0);
    return AppendJournal(
        db,
        MakeJournalEntry(JournalAction::kRerunStarted, 0, entry.sessionId,
                         QStringLiteral("%1 : %2").arg(QString::fromLatin1(entry.bytes), kind),
                         QDateTime::fromMSecsSinceEpoch(entry.atMs, Qt::UTC)),
        {}, error);
  }
  return true;
}

}  // namespace records_internal

}  // namespace condora::console
