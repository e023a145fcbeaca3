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
// Writes that must not be lost

WriteStatus Records::Submit(Pending write) {
  // Joins the back of the queue before any attempt, so a new write never overtakes older ones.
  // kWritten therefore means the whole queue went in; kQueued may come from an older write that
  // failed ahead of this one.
  pending_.push_back(std::make_shared<Pending>(std::move(write)));
  return Retry() ? WriteStatus::kWritten : WriteStatus::kQueued;
}

// Makes one attempt, reopening a closed connection first. It leaves the queue alone: Retry removes
// the entry only on true.
bool Records::WritePending(const Pending& write) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString error;
  if (!db.isOpen() && !db.open()) {
    error = sql::ErrorText(db.lastError());
  } else if (InTransaction(db, &error, [&](QString* e) { return write.write(db, e); })) {
    return true;
  }
  // The failed write is still in the queue and is counted: with three queued, if the first goes in
  // and the second fails, the message says 2.
  lastError_ = QStringLiteral(
                   "%1 n’a pas pu être écrit dans les dossiers %2 (%3). La console le garde en "
                   "mémoire et réessaie ; %4 écriture(s) en attente.")
                   .arg(write.what, target_.Describe(), error)
                   .arg(pending_.size());
  return false;
}

bool Records::Retry() {
  // Oldest first, stopping at the first failure, so the writes land in the order submitted.
  while (!pending_.empty()) {
    if (!WritePending(*pending_.front())) {
      return false;
    }
    pending_.pop_front();
  }
  lastError_.clear();
  return true;
}

WriteStatus Records::AppendRaw(const RawEntry& entry) {
  Pending write;
  write.what = QStringLiteral("Un message du poste « %1 »").arg(entry.stationName);
  // The entry is captured by copy, since the write may run in a later Retry, after the caller's
  // entry is gone.
  write.write = [entry](QSqlDatabase& db, QString* e) { return InsertRaw(db, entry, e); };
  return Submit(std::move(write));
}

namespace {

// Reads columns by position, so the indices must follow the order in kRawColumns. A failed Select
// yields no row, hence an empty list.
std::vector<RawEntry> ReadRaw(QSqlQuery& q) {
  std::vector<RawEntry> out;
  while (q.next()) {
    RawEntry e;
    e.id = q.value(0).toLongLong();
    e.stationName = q.value(1).toString();
    e.stationAddress = q.value(2).toString();
    // A NULL session becomes 0.
    e.sessionId = q.value(3).isNull() ? 0 : q.value(3).toLongLong();
    e.direction =
        q.value(4).toInt() == 1 ? RawEntry::Direction::kSent : RawEntry::Direction::kReceived;
    e.atMs = q.value(5).toLongLong();
    e.bytes = q.value(6).toByteArray();
    e.note = q.value(7).toString();
    out.push_back(std::move(e));
  }
  return out;
}

// The trailing space lets callers append their WHERE clause directly.
const QString kRawColumns = QStringLiteral(
    "SELECT id, station_name, station_address, session_id, direction, at_ms, bytes, note "
    "FROM raw_log ");

}  // namespace

std::vector<RawEntry> Records::RawLogOfSession(qint64 sessionId) const {
  QSqlQuery q =
      Select(connectionName_, &readError_,
             kRawColumns + QStringLiteral("WHERE session_id = ? ORDER BY id"), {sessionId});
  std::vector<RawEntry> out = ReadRaw(q);
  NoteRead(q);
  return out;
}

std::vector<RawEntry> Records::RawLogOfStation(const QString& stationName, std::int64_t fromMs,
                                               std::int64_t toMs) const {
  // Both bounds are inclusive: 5000 to 5000 still finds rows stamped 5000. Rows come in id order,
  // not by time.
  QSqlQuery q =
      Select(connectionName_, &readError_,
             kRawColumns +
                 QStringLiteral("WHERE station_name = ? AND at_ms >= ? AND at_ms <= ? ORDER BY id"),
             {stationName, qint64(fromMs), qint64(toMs)});
  std::vector<RawEntry> out = ReadRaw(q);
  NoteRead(q);
  return out;
}

}  // namespace condora::console
