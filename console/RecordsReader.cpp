// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/RecordsReader.h"

#include <QMetaObject>
#include <QThread>

#include "console/Records.h"

namespace condora::console {

RecordsReader::RecordsReader(DatabaseTarget target, QObject* parent)
    : QObject(parent), target_(std::move(target)) {
  thread_ = QThread::create([this] { Run(); });
  thread_->start(QThread::LowPriority);
}

RecordsReader::~RecordsReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  thread_->wait();
  delete thread_;
}

void RecordsReader::Post(Job job) {
  ++waiting_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void RecordsReader::ClearReadError(Records& records) { records.TakeReadError(); }

QString RecordsReader::TakeReadError(Records& records) { return records.TakeReadError(); }

void RecordsReader::Run() {
  std::unique_ptr<Records> records;
  QString openError;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) {
        break;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Opened at the first read, and again at the next one while it fails
    // (a server that was away may be back).
    if (!records) {
      openError.clear();
      records = Records::Open(target_, &openError);
    }
    std::function<void()> hand = job(records.get(), records ? QString() : openError);
    // Handed to this object's thread, which checks there that the receiver
    // is still alive. The destructor waits for this thread before the
    // object goes, and a queued call to a destroyed object is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, hand = std::move(hand)] {
          --waiting_;
          hand();
          emit settled();
        },
        Qt::QueuedConnection);
  }
  // Closed on the thread that opened it, as a connection must be.
  records.reset();
}

}  // namespace condora::console
