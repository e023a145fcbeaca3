// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "console/Derivation.h"
#include "console/Records.h"
#include "console/RecordsWriter.h"
#include "console/StationProgress.h"
#include "link/MessageReader.h"

namespace condora::console {

// What the stored bytes of one station tell, read in their order: the
// station's progress, the runs of the session open on it, its unreadable
// bytes. Everything that grows with what the station sends is done here,
// away from the windows, which are shown copies (StationReading::View).
class StationReading {
 public:
  explicit StationReading(QString stationName);

  // From now on the bytes stored under `sessionId` (0: none) are the
  // session's, whose runs so far are `runs` (empty for a new session).
  // `owned`: its derived runs are this console's to store. A new session
  // leaves out the runs under way on the station: they belong to nobody.
  void TakeUp(qint64 sessionId, bool owned, SessionDerivation runs, bool isNew);

  // One chunk stored in the raw log (or kept in memory by the records),
  // read at `monoMs` on the caller's monotonic clock.
  void Read(const RawEntry& raw, std::int64_t monoMs);
  void Connected(std::int64_t monoMs);
  void Lost(std::int64_t monoMs, std::int64_t wallMs);
  // The caller's deadline: a run whose messages stopped, a trial run over.
  void Advance(std::int64_t monoMs, std::int64_t wallMs);
  // The session closes at `wallMs`: what was under way in it ends there,
  // interrupted.
  void InterruptRunning(std::int64_t wallMs);

  // What the windows are shown, handed over at most every so often: the
  // station's progress and what changed in the session's runs since the
  // last view.
  struct View {
    StationProgress progress{QString()};
    qint64 sessionId = 0;
    // Counts the sessions taken up: a view of an earlier one is not merged
    // into a later one's runs.
    std::uint64_t epoch = 0;
    // The session's runs as a whole, when the session changed since the
    // last view; otherwise only what changed.
    std::optional<SessionDerivation> whole;
    SessionDerivation::Changes changes;
    Interpretation interpretation;
    // The derived runs to store, in their latest form.
    std::vector<RecordsWriter::RunWrite> toSave;
    bool noSound = false;
    std::int64_t unreadable = 0;
    std::int64_t lastMessageAtMs = 0;  // 0 before any
  };
  // Whether anything changed since the last TakeView.
  bool dirty() const { return dirty_; }
  View TakeView();

  const SessionDerivation& derivation() const { return derivation_; }

 private:
  bool Foreign(const LinkMessage& message);
  // Collects the runs changed by the last step, for the view and the
  // records.
  void Collect();

  StationProgress progress_;
  MessageReader reader_;
  SessionDerivation derivation_;
  qint64 sessionId_ = 0;
  bool owned_ = false;
  std::uint64_t epoch_ = 0;
  std::uint64_t shownEpoch_ = 0;
  // The runs already under way on the station when the session opened, as
  // progress_'s derivation saw them: they belong to no candidate of this
  // session, and their messages stay in the raw log only.
  ForeignRuns foreign_;
  bool noSound_ = false;
  std::int64_t unreadable_ = 0;
  std::int64_t lastMessageAtMs_ = 0;
  SessionDerivation::Changes changes_;
  std::map<std::pair<qint64, int>, TestRun> toSave_;
  Interpretation interpretation_;
  bool interpreted_ = false;
  bool dirty_ = true;
};

// A thread that runs jobs one after the other, in the order they come,
// shared by every station followed: reading a station's bytes never waits
// on a window. Lives while anyone holds it.
class ReadingThread {
 public:
  ReadingThread();
  ~ReadingThread();
  ReadingThread(const ReadingThread&) = delete;
  ReadingThread& operator=(const ReadingThread&) = delete;

  // The process's one reading thread, started for its first user.
  static std::shared_ptr<ReadingThread> Shared();

  void Post(std::function<void()> job);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace condora::console
