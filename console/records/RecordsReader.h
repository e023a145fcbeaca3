// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "console/records/DatabaseTarget.h"
#include "console/records/Journal.h"

class QThread;

namespace condora::console {

class Records;

// Reads the records for the windows on a thread of its own, with its own
// connection, so that a window never waits on the database. Reads run one
// after the other in the order asked; each result is handed back, queued, on
// the thread that owns the reader (the user-interface thread), to the
// receiver that asked, unless that receiver is gone by then. A read that
// fails (the records cannot be opened, a statement fails) is handed back as
// its French message, never as an empty answer.
class RecordsReader : public QObject {
  Q_OBJECT

 public:
  explicit RecordsReader(DatabaseTarget target, QObject* parent = nullptr);
  // Reads still queued are dropped, and the one running is waited for, at
  // most kCloseWaitMs: a read blocked on a server that hangs is left
  // running, its thread never freed, and its answer goes nowhere. The
  // connection of a reader that ends in time is closed on its own thread;
  // that of a thread left is never closed: when its read returns, maybe
  // after the program's end has taken Qt SQL's globals away, the thread
  // parks for good and touches nothing.
  ~RecordsReader() override;
  static constexpr int kCloseWaitMs = 2000;
  // Drops the reads still queued and asks the thread to end after the one
  // running, without waiting: a close starts it while the writer ends.
  void Stop();
  // Stops, then waits for the thread at most `limitMs` (0: not at all, when
  // the records are known to hang) before leaving it as above. Reads asked
  // afterwards are never answered. The destructor does it with kCloseWaitMs.
  void Close(int limitMs);
  RecordsReader(const RecordsReader&) = delete;
  RecordsReader& operator=(const RecordsReader&) = delete;

  // Runs `read(records, &error)` on the reader's thread and gives what it
  // returns to `done` on the receiver's thread. When the records cannot be
  // opened, a statement fails, or `read` sets `error`, `failed` gets the
  // message instead. Neither is called once `receiver` is destroyed.
  template <typename ReadFn, typename Done, typename Failed>
  void Read(QObject* receiver, ReadFn read, Done done, Failed failed);

  // Closes the reader's connection now (on its thread, once the read
  // running ends) and reads `target` from then on.
  void Retarget(DatabaseTarget target);

  // Reads asked and not yet handed back.
  int waiting() const { return waiting_; }

  // Writes a journal row of its own (a report printed, an export), in its
  // turn among the reads; `failed` gets the reason when it could not be.
  void RecordAction(QObject* receiver, const JournalEntry& entry,
                    std::function<void(const QString&)> failed);

  // Who the journal names for what the reads write (a candidate erased, a
  // report printed): the reads asked from now on.
  void SetJournalActor(const JournalActor& actor);

 signals:
  // A read's result was handed back (or dropped, its receiver gone).
  void settled();

 private:
  // Runs on the reader's thread with the records (null when they could not
  // be opened, with the reason in `error`); returns what the receiver's
  // thread then runs.
  using Job = std::function<std::function<void()>(Records* records, QString error)>;
  // What the reader's thread shares with this object, kept by both: a
  // thread left blocked at the close outlives the object.
  struct Shared {
    DatabaseTarget target;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    // Where the next reads go, set by Retarget until the thread takes it.
    std::optional<DatabaseTarget> next;
    bool stopping = false;
    // Set when the close gave up waiting for the thread.
    bool left = false;
    JournalActor actor;
    // Where answers are handed, cleared (under the mutex) as it goes.
    RecordsReader* inbox = nullptr;
  };
  void Post(Job job);
  static void Run(const std::shared_ptr<Shared>& shared);
  // Blocks the calling thread for good when the close has left it.
  static void ParkIfLeft(Shared& shared);
  static void ClearReadError(Records& records);
  static QString TakeReadError(Records& records);

  std::shared_ptr<Shared> shared_;
  QThread* thread_ = nullptr;
  bool closed_ = false;
  int waiting_ = 0;
};

template <typename ReadFn, typename Done, typename Failed>
void RecordsReader::Read(QObject* receiver, ReadFn read, Done done, Failed failed) {
  using Result = std::invoke_result_t<ReadFn&, Records&, QString*>;
  QPointer<QObject> to(receiver);
  Post([read = std::move(read), done = std::move(done), failed = std::move(failed), to](
           Records* records, QString error) mutable -> std::function<void()> {
    if (records != nullptr) {
      ClearReadError(*records);
      auto result = std::make_shared<Result>(read(*records, &error));
      if (error.isEmpty()) {
        error = TakeReadError(*records);
      }
      if (error.isEmpty()) {
        return [to, done, result] {
          if (to) {
            done(std::move(*result));
          }
        };
      }
    }
    return [to, failed, error] {
      if (to) {
        failed(error);
      }
    };
  });
}

}  // namespace condora::console
