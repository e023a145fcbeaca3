// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "console/Records.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"

namespace condora::console {

// Writes the records off the caller's thread: one worker thread with its own
// connection, fed in order by a queue. When writes queue up they go in one
// transaction; a derived run that is queued again before it was written is
// written once, in its latest form, after the raw log it comes from.
//
// Every write gets a ticket, in order. A ticket is settled once its write is
// committed, or once the records have refused it and it waits in memory (to
// be tried again every few seconds, in order): what the caller shows only
// after its write is settled is either stored, or said to be waiting.
//
// Each raw log entry gets a key of its own, which the records keep unique:
// an entry written again after an attempt whose outcome was unknown (a
// server that hung while it committed, the recovery file replayed at the
// next start) lands once.
//
// Without Start, writes go through `records` on the caller's thread, as they
// are submitted (for tests and one-shot work).
class RecordsWriter : public QObject {
  Q_OBJECT

 public:
  using Ticket = std::uint64_t;

  explicit RecordsWriter(Records& records);
  ~RecordsWriter() override;
  RecordsWriter(const RecordsWriter&) = delete;
  RecordsWriter& operator=(const RecordsWriter&) = delete;

  // Opens a second connection to the same records on a worker thread; false
  // with the reason when it cannot be opened. The platform's clock and
  // timers watch for a transaction that stays unanswered, and time the
  // writer's waits (a refused write tried again, a run written alone).
  bool Start(Platform& platform, QString* error);
  bool threaded() const { return worker_ != nullptr; }

  Ticket AppendRaw(const RawEntry& entry);
  Ticket SaveRun(qint64 sessionId, int number, TestRun run);
  // Several derived runs, in order, handed to the worker at once.
  struct RunWrite {
    qint64 sessionId = 0;
    int number = 0;  // 1-based
    TestRun run;
  };
  Ticket SaveRuns(std::vector<RunWrite> runs);
  bool Settled(Ticket ticket) const { return ticket <= settled_; }

  // A write of the records' own statements (a session opened or closed, a
  // candidate registered, remarks) done in its place among the others, in
  // a transaction of its own: `task` runs on the worker's connection, and
  // `done` then on the caller's thread, queued, with its outcome, unless
  // `context` is gone by then. A task that fails is not tried again: its
  // caller is told. Without a worker both run at once, before Perform
  // returns. `kept` is what Finish hands back for the task when it is not
  // done by then (the remarks, a close), for the recovery file; a task
  // without is dropped then.
  using Task = std::function<bool(Records& records, QString* error)>;
  using Done = std::function<void(bool ok, const QString& error)>;
  Ticket Perform(Task task, QObject* context, Done done,
                 std::optional<RecordWrite> kept = std::nullopt);

  // Writes not yet committed.
  int waiting() const;
  // Transactions the worker has begun.
  std::uint64_t transactions() const;
  // Whether a transaction is under way on the worker.
  bool Committing() const;
  // The bytes of the raw log entries not yet committed.
  std::int64_t waitingBytes() const;
  // Past this many waiting bytes the stations are read no more until the
  // worker catches up: the console's memory stays bounded whatever they send.
  static constexpr std::int64_t kCeilingBytes = 16 * 1024 * 1024;
  // Without a worker: writes again what the records refused; true when
  // nothing waits. With one, the worker tries again on its own.
  bool Retry();
  // Why the records refuse the writes, in French; empty while they take them.
  // After Finish, why they did not take what it handed back.
  QString lastError() const;

  // Waits until every write submitted so far is committed, or the records
  // refused one; at most `limitMs`. True when nothing waits. The state seen
  // by the caller (settled tickets, waiting, the error) is brought up to date
  // before it returns.
  bool Flush(int limitMs);

  // Stops the worker: what waits is committed for at most `limitMs` more,
  // then the worker ends after the transaction in flight; returns the writes
  // not known to be committed, in order (the caller keeps them elsewhere;
  // tasks not done yet are dropped, their callers never told). A worker
  // whose transaction is still unanswered kFinishGraceMs later is left to
  // it (abandoned(), below): its writes are returned too, and may still
  // land, which their keys make harmless. Returns within limitMs +
  // kFinishGraceMs whatever the records do. After Finish, writes go through
  // `records` as without Start.
  std::vector<RecordWrite> Finish(int limitMs);
  static constexpr int kFinishGraceMs = 1000;
  // Whether Finish left a worker waiting on the records: nothing may use the
  // records' connections again but to close them.
  bool abandoned() const { return abandoned_; }

  // A SQLite file is watched every kFileWatchMs on the platform's clock.
  // Once the file at its path is no longer the one opened (removed, or
  // another put in its place), nothing more is committed into the one
  // opened, which no one could find: the worker copies everything it holds
  // into a new file beside it (CopyPathFor), goes on writing there, and
  // `onMoved` is told, for the program's other connections to follow. Until
  // the copy is made (tried again every kRetryMs) writes wait in memory.
  // `onNotice` gets what the examiner must know, in French, when the change
  // is seen and once the copy is made or refused; notice() keeps it.
  static constexpr int kFileWatchMs = 1000;
  std::function<void(const QString& path)> onMoved;
  std::function<void(const QString& notice)> onNotice;
  const QString& notice() const { return notice_; }
  // The copy the records went to, or go to once it is made; empty while
  // the file opened is still at its path.
  const QString& copyPath() const { return copyPath_; }
  // The copy's name for records at `path` at `now`: "name.copie-date.sqlite".
  static QString CopyPathFor(const QString& path, const QDateTime& now);

  // How long the worker waits before trying refused writes again.
  static constexpr int kRetryMs = 2000;
  // A transaction still unanswered after this long means the records cannot
  // be reached (a server that hangs answers neither statements, nor its
  // statement timeout, while its system still acknowledges every packet):
  // the writes are settled as waiting and said so, and land in order once
  // the server answers again. Past the statement timeout, which ends any
  // statement of a server that runs.
  static constexpr int kStallMs = Records::kPostgresStatementTimeoutMs + 2000;
  // The longest a derived run waits for a raw log entry to share its
  // transaction.
  static constexpr int kRunDelayMs = 1000;
  // The most writes, and bytes, one transaction takes.
  static constexpr int kBatchWrites = 512;
  static constexpr std::int64_t kBatchBytes = 4 * 1024 * 1024;
  // The most derived runs one transaction takes.
  static constexpr int kBatchRuns = 64;

 signals:
  // Tickets up to `ticket` are settled; also sent when the waiting count or
  // the error changes.
  void settled(quint64 ticket);

 private:
  struct Worker;
  struct Pending;
  Ticket Submit(RecordWrite write, std::shared_ptr<Pending> task = nullptr);
  void Publish();
  void WatchStall();
  // A timer of the owner's has run out: the worker may go on.
  void Due(bool Worker::*flag, Timer& timer);
  void WatchFile();
  void Moved(bool ok, const QString& path, const QString& error);

  Records& records_;
  std::unique_ptr<Worker> worker_;
  Ticket next_ = 0;
  Ticket settled_ = 0;
  // Makes the raw log entries' keys: this writer's own, and its count.
  QString keyPrefix_;
  Platform* platform_ = nullptr;
  std::unique_ptr<Timer> stallWatch_;
  std::unique_ptr<Timer> retryTimer_;  // single shot: refused writes tried again
  std::unique_ptr<Timer> runTimer_;    // single shot: queued runs written alone
  // The batch the stall watch saw in flight, and since when (the platform's
  // clock, microseconds).
  std::uint64_t watchedBatch_ = 0;
  std::int64_t watchedSinceUs_ = 0;
  bool abandoned_ = false;
  std::unique_ptr<Timer> fileWatch_;
  std::optional<FileIdentity> opened_;
  // The journal files beside it (-wal, -shm) as last seen while it was
  // still in place: once it has gone, they are this console's to remove,
  // so that no file put at the path is ever read with them.
  std::optional<FileIdentity> ownWal_;
  std::optional<FileIdentity> ownShm_;
  QString watchedPath_;
  QString notice_;
  bool moving_ = false;
  int moveFailures_ = 0;
  QString copyPath_;
  // Why the records refused what Finish handed back.
  QString finishError_;
};

}  // namespace condora::console
