// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

#include "console/Records.h"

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
  // with the reason when it cannot be opened.
  bool Start(QString* error);
  bool threaded() const { return worker_ != nullptr; }

  Ticket AppendRaw(const RawEntry& entry);
  Ticket SaveRun(qint64 sessionId, int number, const TestRun& run);
  bool Settled(Ticket ticket) const { return ticket <= settled_; }

  // Writes not yet committed.
  int waiting() const;
  // The bytes of the raw log entries not yet committed.
  std::int64_t waitingBytes() const;
  // Past this many waiting bytes the stations are read no more until the
  // worker catches up: the console's memory stays bounded whatever they send.
  static constexpr std::int64_t kCeilingBytes = 16 * 1024 * 1024;
  // Without a worker: writes again what the records refused; true when
  // nothing waits. With one, the worker tries again on its own.
  bool Retry();
  // Why the records refuse the writes, in French; empty while they take them.
  QString lastError() const;

  // Waits until every write submitted so far is committed, or the records
  // refused one; at most `limitMs`. True when nothing waits. The state seen
  // by the caller (settled tickets, waiting, the error) is brought up to date
  // before it returns.
  bool Flush(int limitMs);

  // Stops the worker after one last attempt to commit what waits; returns
  // the writes it could not commit, in order (the caller keeps them
  // elsewhere). After Finish, writes go through `records` as without Start.
  std::vector<RecordWrite> Finish(int limitMs);

  // How long the worker waits before trying refused writes again.
  static constexpr int kRetryMs = 2000;
  // A transaction still unanswered after this long means the records cannot
  // be reached (a server that hangs answers neither statements, nor its
  // statement timeout, while its system still acknowledges every packet):
  // the writes are settled as waiting and said so, and land in order once
  // the server answers again. Past the statement timeout, which ends any
  // statement of a server that runs.
  static constexpr int kStallMs = Records::kPostgresStatementTimeoutMs + 2000;
  // The most writes, and bytes, one transaction takes.
  static constexpr int kBatchWrites = 512;
  static constexpr std::int64_t kBatchBytes = 4 * 1024 * 1024;

 signals:
  // Tickets up to `ticket` are settled; also sent when the waiting count or
  // the error changes.
  void settled(quint64 ticket);

 private:
  struct Worker;
  Ticket Submit(RecordWrite write);
  void Publish();
  void WatchStall();

  Records& records_;
  std::unique_ptr<Worker> worker_;
  Ticket next_ = 0;
  Ticket settled_ = 0;
  QTimer stallWatch_;
};

}  // namespace condora::console
