// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/RecordsReader.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "console/records/Records.h"

namespace condora::console {

RecordsReader::RecordsReader(DatabaseTarget target, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->target = std::move(target);
  shared_->inbox = this;
  thread_ = QThread::create([shared = shared_] { Run(shared); });
  thread_->start(QThread::LowPriority);
}

RecordsReader::~RecordsReader() { Close(kCloseWaitMs); }

void RecordsReader::Stop() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->inbox = nullptr;
    shared_->jobs.clear();
  }
  shared_->wake.notify_one();
}

void RecordsReader::Close(int limitMs) {
  if (closed_) {
    return;
  }
  closed_ = true;
  Stop();
  if (thread_->wait(QDeadlineTimer(std::max(limitMs, 0)))) {
    delete thread_;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->left = true;
  }
  // The thread is blocked in the database client: it is left to end on its
  // own (or with the process), and its QThread is never freed, since
  // deleting a running thread's object is fatal. Kept in a list, so it is
  // known where it went (never destroyed either: the list outlives every
  // thread on it, to the process's end).
  static auto* const left = std::make_unique<std::vector<QThread*>>().release();
  static auto* const leftMutex = std::make_unique<std::mutex>().release();
  std::lock_guard<std::mutex> lock(*leftMutex);
  left->push_back(thread_);
}

void RecordsReader::Retarget(DatabaseTarget target) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->next = std::move(target);
  }
  shared_->wake.notify_one();
}

void RecordsReader::Post(Job job) {
  if (closed_) {
    return;
  }
  ++waiting_;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
  }
  shared_->wake.notify_one();
}

void RecordsReader::ClearReadError(Records& records) { records.TakeReadError(); }

QString RecordsReader::TakeReadError(Records& records) { return records.TakeReadError(); }

void RecordsReader::ParkIfLeft(Shared& shared) {
  std::unique_lock<std::mutex> lock(shared.mutex);
  if (shared.left) {
    // Nothing of the thread's own is destroyed: not its connection, whose
    // close would reach Qt SQL's globals, maybe gone with the program, nor
    // the answer, nor its QThread, which would end.
    shared.wake.wait(lock, [] { return false; });
  }
}

void RecordsReader::RecordAction(QObject* receiver, const JournalEntry& entry,
                                 std::function<void(const QString&)> failed) {
  Read(
      receiver,
      [entry](Records& records, QString* error) { return records.RecordAction(entry, error); },
      [](bool) {}, std::move(failed));
}

void RecordsReader::SetJournalActor(const JournalActor& actor) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->actor = actor;
}

void RecordsReader::Run(const std::shared_ptr<Shared>& shared) {
  std::unique_ptr<Records> records;
  QString openError;
  for (;;) {
    Job job;
    JournalActor actor;
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      shared->wake.wait(lock, [&] {
        return shared->stopping || !shared->jobs.empty() || shared->next.has_value();
      });
      if (shared->stopping) {
        break;
      }
      if (shared->next) {
        shared->target = *std::exchange(shared->next, std::nullopt);
        lock.unlock();
        records.reset();
        continue;
      }
      job = std::move(shared->jobs.front());
      shared->jobs.pop_front();
      actor = shared->actor;
    }
    // Opened at the first read, and again at the next one while it fails
    // (a server that was away may be back).
    if (!records) {
      openError.clear();
      records = Records::Open(shared->target, &openError);
      ParkIfLeft(*shared);
    }
    if (records) {
      records->SetJournalActor(actor);
    }
    std::function<void()> hand = job(records.get(), records ? QString() : openError);
    ParkIfLeft(*shared);
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->inbox == nullptr) {
      break;  // the reader has gone: nobody waits for this answer
    }
    // Queued to the reader's own thread, which checks there that the
    // receiver is still alive. Posted under the mutex, so the reader
    // cannot go between the check and the post; a call queued to an
    // object that is then destroyed is dropped with it.
    RecordsReader* inbox = shared->inbox;
    QMetaObject::invokeMethod(
        inbox,
        [inbox, hand = std::move(hand)] {
          --inbox->waiting_;
          hand();
          emit inbox->settled();
        },
        Qt::QueuedConnection);
  }
  // Closed on the thread that opened it, as a connection must be.
  records.reset();
}

}  // namespace condora::console
