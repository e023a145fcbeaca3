// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "console/tracking/StationTracker.h"

namespace condora::console {

// The stations the console follows, in the examiner's order. Adding,
// editing and removing one keeps the list in the settings (those added for
// this run only stay out of them).
class Centre : public QObject {
  Q_OBJECT

 public:
  Centre(Platform& platform, Records& records, StationTracker::SocketFactory sockets,
         StationTracker::WallClock wallClock);
  ~Centre() override;

  int count() const { return int(trackers_.size()); }
  StationTracker& at(int index) { return *trackers_[size_t(index)]; }
  // The station of that name, or null.
  StationTracker* Find(const QString& name);

  // Why an entry cannot be added (or replace the one at `index`): an empty
  // or taken name, an empty address, port 0. Empty when it can.
  QString Check(const StationEntry& entry, int index = -1) const;
  StationTracker& Add(StationEntry entry);
  void Edit(int index, StationEntry entry);
  void Remove(int index);

  // The entries to keep in the settings.
  std::vector<StationEntry> KeptEntries() const;
  // Called after each change of the kept entries.
  std::function<void()> onKeptEntriesChanged;

 signals:
  void listChanged();
  void stationChanged(int index);

 private:
  void Kept();

  Platform& platform_;
  Records& records_;
  StationTracker::SocketFactory sockets_;
  StationTracker::WallClock wallClock_;
  std::vector<std::unique_ptr<StationTracker>> trackers_;
};

}  // namespace condora::console
