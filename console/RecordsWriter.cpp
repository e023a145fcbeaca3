// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/RecordsWriter.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace condora::console {

namespace {

std::int64_t SizeOf(const RecordWrite& write) {
  return write.kind == RecordWrite::Kind::kRaw ? write.raw.bytes.size() + 64 : 1024;
}

}  // namespace

struct RecordsWriter::Worker {
  struct Item {
    Ticket ticket = 0;
    RecordWrite write;
  };
  using RunKey = std::pair<qint64, int>;

  DatabaseTarget target;
  RecordsWriter* owner = nullptr;

  std::mutex mutex;
  std::condition_variable wake;  // for the worker: work, or stop
  std::condition_variable idle;  // for Flush and Finish
  std::list<Item> queue;         // in ticket order
  std::map<RunKey, std::list<Item>::iterator> queuedRuns;
  int inFlight = 0;
  Ticket submitted = 0;
  Ticket committed = 0;
  bool refusing = false;  // the last attempt failed
  bool stalled = false;   // the batch in flight is unanswered past kStallMs
  std::chrono::steady_clock::time_point inFlightSince;
  std::chrono::steady_clock::time_point retryAt;
  QString error;
  bool stopping = false;
  bool exited = false;
  std::thread thread;

  int Waiting() const { return int(queue.size()) + inFlight; }
  std::int64_t bytes = 0;  // raw bytes queued or in flight

  void Queue(Item item) {
    if (item.write.kind == RecordWrite::Kind::kRun) {
      const RunKey key{item.write.sessionId, item.write.number};
      // The run queued before and not written yet is superseded: the new
      // one goes last, behind the raw log it was derived from.
      if (auto found = queuedRuns.find(key); found != queuedRuns.end()) {
        queue.erase(found->second);
      }
      queue.push_back(std::move(item));
      queuedRuns[key] = std::prev(queue.end());
    } else {
      bytes += item.write.raw.bytes.size();
      queue.push_back(std::move(item));
    }
  }

  std::vector<Item> TakeBatch() {
    std::vector<Item> batch;
    std::int64_t batchBytes = 0;
    while (!queue.empty() && int(batch.size()) < kBatchWrites &&
           (batch.empty() || batchBytes + SizeOf(queue.front().write) <= kBatchBytes)) {
      Item& front = queue.front();
      if (front.write.kind == RecordWrite::Kind::kRun) {
        queuedRuns.erase({front.write.sessionId, front.write.number});
      }
      batchBytes += SizeOf(front.write);
      batch.push_back(std::move(front));
      queue.pop_front();
    }
    return batch;
  }

  // A refused batch goes back in front, in its order; a run queued again
  // meanwhile supersedes its copy in the batch.
  void PutBack(std::vector<Item> batch) {
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
      if (it->write.kind == RecordWrite::Kind::kRun) {
        const RunKey key{it->write.sessionId, it->write.number};
        if (queuedRuns.count(key) != 0) {
          continue;
        }
        queue.push_front(std::move(*it));
        queuedRuns[key] = queue.begin();
      } else {
        queue.push_front(std::move(*it));
      }
    }
  }

  void Run(std::promise<QString> opened) {
    QString openError;
    std::unique_ptr<Records> records = Records::Open(target, &openError);
    opened.set_value(records ? QString() : openError);
    if (!records) {
      return;
    }
    for (;;) {
      std::vector<Item> batch;
      {
        std::unique_lock lock(mutex);
        while (!stopping) {
          if (queue.empty()) {
            wake.wait(lock);
          } else if (refusing && std::chrono::steady_clock::now() < retryAt) {
            wake.wait_until(lock, retryAt);
          } else {
            break;
          }
        }
        if (queue.empty()) {
          break;  // stopping, nothing left
        }
        batch = TakeBatch();
        inFlight = int(batch.size());
        inFlightSince = std::chrono::steady_clock::now();
      }
      std::vector<RecordWrite> writes;
      writes.reserve(batch.size());
      for (const Item& item : batch) {
        writes.push_back(item.write);
      }
      QString commitError;
      const bool ok = records->Commit(writes, &commitError);
      bool last = false;
      {
        std::lock_guard lock(mutex);
        inFlight = 0;
        stalled = false;
        if (ok) {
          for (const Item& item : batch) {
            bytes -= item.write.raw.bytes.size();
          }
          committed = batch.back().ticket;
          refusing = false;
          error.clear();
        } else {
          PutBack(std::move(batch));
          refusing = true;
          error = commitError;
          retryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryMs);
          last = stopping;  // one last attempt only
        }
      }
      idle.notify_all();
      QMetaObject::invokeMethod(
          owner, [o = owner] { o->Publish(); }, Qt::QueuedConnection);
      if (last) {
        break;
      }
    }
    records.reset();
    std::lock_guard lock(mutex);
    exited = true;
    idle.notify_all();
  }
};

RecordsWriter::RecordsWriter(Records& records) : records_(records) {}

RecordsWriter::~RecordsWriter() {
  if (worker_) {
    // What the worker could not commit gets one more chance on the owner's
    // connection; the program's close keeps it in its recovery file first.
    const std::vector<RecordWrite> left = Finish(kRetryMs);
    QString ignored;
    if (!left.empty()) {
      records_.Commit(left, &ignored);
    }
  }
}

bool RecordsWriter::Start(QString* error) {
  if (worker_) {
    return true;
  }
  auto worker = std::make_unique<Worker>();
  worker->target = records_.target();
  worker->owner = this;
  std::promise<QString> opened;
  std::future<QString> result = opened.get_future();
  worker->thread = std::thread(&Worker::Run, worker.get(), std::move(opened));
  const QString openError = result.get();
  if (!openError.isEmpty()) {
    worker->thread.join();
    *error = openError;
    return false;
  }
  worker_ = std::move(worker);
  stallWatch_.setInterval(500);
  connect(&stallWatch_, &QTimer::timeout, this, &RecordsWriter::WatchStall, Qt::UniqueConnection);
  stallWatch_.start();
  return true;
}

void RecordsWriter::WatchStall() {
  if (!worker_) {
    return;
  }
  {
    std::lock_guard lock(worker_->mutex);
    if (worker_->stalled || worker_->inFlight == 0 ||
        std::chrono::steady_clock::now() - worker_->inFlightSince <
            std::chrono::milliseconds(kStallMs)) {
      return;
    }
    worker_->stalled = true;
    if (worker_->error.isEmpty()) {
      worker_->error = QStringLiteral("le serveur ne répond plus depuis %1 s").arg(kStallMs / 1000);
    }
  }
  worker_->idle.notify_all();
  Publish();
}

RecordsWriter::Ticket RecordsWriter::Submit(RecordWrite write) {
  const Ticket ticket = ++next_;
  if (!worker_) {
    if (write.kind == RecordWrite::Kind::kRaw) {
      records_.AppendRaw(write.raw);
    } else {
      records_.SaveRun(write.sessionId, write.number, write.run);
    }
    settled_ = ticket;  // written, or kept by the records to retry
    return ticket;
  }
  {
    std::lock_guard lock(worker_->mutex);
    worker_->submitted = ticket;
    worker_->Queue({ticket, std::move(write)});
    if (worker_->refusing || worker_->stalled) {
      settled_ = ticket;  // waits in memory behind the others
    }
  }
  worker_->wake.notify_one();
  return ticket;
}

RecordsWriter::Ticket RecordsWriter::AppendRaw(const RawEntry& entry) {
  RecordWrite write;
  write.kind = RecordWrite::Kind::kRaw;
  write.raw = entry;
  return Submit(std::move(write));
}

RecordsWriter::Ticket RecordsWriter::SaveRun(qint64 sessionId, int number, const TestRun& run) {
  RecordWrite write;
  write.kind = RecordWrite::Kind::kRun;
  write.sessionId = sessionId;
  write.number = number;
  write.run = run;
  return Submit(std::move(write));
}

void RecordsWriter::Publish() {
  if (!worker_) {
    return;
  }
  {
    std::lock_guard lock(worker_->mutex);
    settled_ = std::max(settled_, worker_->committed);
    if (worker_->refusing || worker_->stalled) {
      settled_ = std::max(settled_, worker_->submitted);
    }
  }
  emit settled(settled_);
}

std::int64_t RecordsWriter::waitingBytes() const {
  if (!worker_) {
    return 0;
  }
  std::lock_guard lock(worker_->mutex);
  return worker_->bytes;
}

int RecordsWriter::waiting() const {
  if (!worker_) {
    return records_.pendingWrites();
  }
  std::lock_guard lock(worker_->mutex);
  return worker_->Waiting();
}

QString RecordsWriter::lastError() const {
  if (!worker_) {
    return records_.lastError();
  }
  std::lock_guard lock(worker_->mutex);
  return worker_->error;
}

bool RecordsWriter::Retry() {
  if (!worker_) {
    return records_.Retry();
  }
  return waiting() == 0;
}

bool RecordsWriter::Flush(int limitMs) {
  if (!worker_) {
    return records_.Retry();
  }
  bool empty = false;
  {
    std::unique_lock lock(worker_->mutex);
    const Ticket target = worker_->submitted;
    worker_->idle.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
      return worker_->committed >= target || worker_->refusing || worker_->stalled ||
             worker_->exited;
    });
    empty = worker_->Waiting() == 0;
  }
  Publish();
  return empty;
}

std::vector<RecordWrite> RecordsWriter::Finish(int limitMs) {
  std::vector<RecordWrite> left;
  if (!worker_) {
    return left;
  }
  {
    std::unique_lock lock(worker_->mutex);
    // Commits what waits, at most `limitMs` more when it keeps coming.
    worker_->idle.wait_for(lock, std::chrono::milliseconds(limitMs),
                           [&] { return worker_->Waiting() == 0 || worker_->refusing; });
    worker_->stopping = true;
  }
  worker_->wake.notify_all();
  worker_->thread.join();  // a statement ends within the records' timeouts
  stallWatch_.stop();
  Publish();
  for (Worker::Item& item : worker_->queue) {
    left.push_back(std::move(item.write));
  }
  worker_.reset();
  return left;
}

}  // namespace condora::console
