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
#include <type_traits>
#include <utility>

#include "console/DatabaseTarget.h"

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
  // Reads still queued are dropped; the one running is let finish, then
  // the connection is closed on its own thread.
  ~RecordsReader() override;
  RecordsReader(const RecordsReader&) = delete;
  RecordsReader& operator=(const RecordsReader&) = delete;

  // Runs `read(records, &error)` on the reader's thread and gives what it
  // returns to `done` on the receiver's thread. When the records cannot be
  // opened, a statement fails, or `read` sets `error`, `failed` gets the
  // message instead. Neither is called once `receiver` is destroyed.
  template <typename ReadFn, typename Done, typename Failed>
  void Read(QObject* receiver, ReadFn read, Done done, Failed failed);

  // Reads asked and not yet handed back.
  int waiting() const { return waiting_; }

 signals:
  // A read's result was handed back (or dropped, its receiver gone).
  void settled();

 private:
  // Runs on the reader's thread with the records (null when they could not
  // be opened, with the reason in `error`); returns what the receiver's
  // thread then runs.
  using Job = std::function<std::function<void()>(Records* records, QString error)>;
  void Post(Job job);
  void Run();
  static void ClearReadError(Records& records);
  static QString TakeReadError(Records& records);

  DatabaseTarget target_;
  QThread* thread_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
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
