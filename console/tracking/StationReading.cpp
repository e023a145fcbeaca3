// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/StationReading.h"

namespace condora::console {

StationReading::StationReading(QString stationName) : progress_(std::move(stationName)) {}

void StationReading::TakeUp(qint64 sessionId, bool owned, SessionDerivation runs, bool isNew) {
  // What the previous session's last bytes changed is still stored.
  Collect();
  sessionId_ = sessionId;
  owned_ = owned;
  derivation_ = std::move(runs);
  derivation_.TakeChanges();  // stored already, or nothing yet
  changes_ = SessionDerivation::Changes();
  ++epoch_;
  foreign_.Clear();
  if (isNew) {
    foreign_.MarkUnderWay(progress_.derivation());
  }
  dirty_ = true;
}

void StationReading::Read(const RawEntry& raw, std::int64_t monoMs) {
  // Only what was stored under the session open now is part of its runs.
  const bool inSession = sessionId_ != 0 && raw.sessionId == sessionId_;
  dirty_ = true;
  if (raw.direction == RawEntry::Direction::kSent) {
    progress_.OnCommandSent(raw.bytes, monoMs);
    if (inSession) {
      derivation_.OnCommand(raw.bytes, raw.atMs, raw.note);
      Collect();
    }
    return;
  }
  lastMessageAtMs_ = raw.atMs;
  reader_.Feed(raw.bytes, std::chrono::milliseconds(raw.atMs));
  for (const LinkMessage& message : reader_.Take()) {
    if (message.id == MessageKind::kNoSound) {
      noSound_ = true;
    }
    progress_.OnMessage(message, monoMs);
    if (inSession && !Foreign(message)) {
      derivation_.OnMessage(message, raw.atMs);
    }
  }
  unreadable_ += reader_.TakeUnreadable().size();
  Collect();
}

bool StationReading::Foreign(const LinkMessage& message) {
  return foreign_.Continues(message, progress_.derivation(), derivation_);
}

void StationReading::InterruptRunning(std::int64_t wallMs) {
  if (sessionId_ != 0) {
    derivation_.InterruptRunning(wallMs);
    Collect();
    dirty_ = true;
  }
}

void StationReading::Connected(std::int64_t monoMs) {
  progress_.OnConnected(monoMs);
  dirty_ = true;
}

void StationReading::Lost(std::int64_t monoMs, std::int64_t wallMs) {
  progress_.OnDisconnected(monoMs);
  // Whatever was under way on the station cannot come any more: the run
  // is marked interrupted now, not left waiting for messages.
  if (sessionId_ != 0) {
    derivation_.InterruptRunning(wallMs);
    Collect();
  }
  // A station that comes back may have its sound again; it says so anew.
  noSound_ = false;
  // A message cut by the loss can never complete.
  reader_.Finish();
  unreadable_ += reader_.TakeUnreadable().size();
  reader_ = MessageReader();
  dirty_ = true;
}

void StationReading::Advance(std::int64_t monoMs, std::int64_t wallMs) {
  progress_.Advance(monoMs);
  derivation_.CloseSilentTrials(wallMs);
  Collect();
  dirty_ = true;
}

void StationReading::Collect() {
  SessionDerivation::Changes changed = derivation_.TakeChanges();
  if (changed.runs.empty() && changed.refused.empty() && changed.unplaced == changes_.unplaced &&
      changed.runCount == changes_.runCount) {
    return;
  }
  // The derived rows of another console's session are that console's to
  // write: two consoles writing them would overwrite each other's runs.
  if (owned_ && sessionId_ != 0) {
    for (const auto& [index, run] : changed.runs) {
      toSave_.insert_or_assign({sessionId_, index + 1}, run);
    }
  }
  changes_.Merge(std::move(changed));
  interpreted_ = false;
}

StationReading::View StationReading::TakeView() {
  View view;
  view.progress = progress_;
  view.sessionId = sessionId_;
  view.epoch = epoch_;
  if (shownEpoch_ != epoch_) {
    view.whole = derivation_;
    shownEpoch_ = epoch_;
    interpreted_ = false;
  } else {
    view.changes = std::move(changes_);
  }
  changes_ = SessionDerivation::Changes();
  changes_.runCount = derivation_.runs().size();
  changes_.unplaced = derivation_.unplacedCount();
  if (!interpreted_) {
    interpretation_ = derivation_.Interpret();
    interpreted_ = true;
  }
  view.interpretation = interpretation_;
  view.toSave.reserve(toSave_.size());
  for (auto& [key, run] : toSave_) {
    view.toSave.push_back({key.first, key.second, std::move(run)});
  }
  toSave_.clear();
  view.noSound = noSound_;
  view.unreadable = unreadable_;
  view.lastMessageAtMs = lastMessageAtMs_;
  dirty_ = false;
  return view;
}

ReadingThread::ReadingThread() : thread_([this] { Run(); }) {}

ReadingThread::~ReadingThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::shared_ptr<ReadingThread> ReadingThread::Shared() {
  static std::mutex mutex;
  static std::weak_ptr<ReadingThread> shared;
  std::lock_guard lock(mutex);
  std::shared_ptr<ReadingThread> thread = shared.lock();
  if (!thread) {
    thread = std::make_shared<ReadingThread>();
    shared = thread;
  }
  return thread;
}

void ReadingThread::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ReadingThread::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) {
        return;  // stopping, and every job done
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace condora::console
