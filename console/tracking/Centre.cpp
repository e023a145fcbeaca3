// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/Centre.h"

namespace condora::console {

// Owns one tracker per followed station and announces changes to that list. The platform and the
// records are held by reference, so both must outlive the centre; each tracker gets its own socket
// from the factory. Add, Edit and Remove do not call Check, so the caller has to ask it first.
// They emit listChanged before the settings callback runs, and that callback runs only for a
// station that is kept.
Centre::Centre(Platform& platform, Records& records, StationTracker::SocketFactory sockets,
               StationTracker::WallClock wallClock)
    : platform_(platform),
      records_(records),
      sockets_(std::move(sockets)),
      wallClock_(std::move(wallClock)) {}

Centre::~Centre() = default;

StationTracker* Centre::Find(const QString& name) {
  for (auto& tracker : trackers_) {
    if (tracker->entry().name == name) {
      return tracker.get();
    }
  }
  return nullptr;
}

QString Centre::Check(const StationEntry& entry, int index) const {
  if (entry.name.trimmed().isEmpty()) {
    return QStringLiteral("Donnez un nom au poste.");
  }
  for (int i = 0; i < count(); ++i) {
    // The entry being edited is skipped, so it may keep its own name; with the default index of -1
    // nothing is skipped.
    if (i != index && trackers_[size_t(i)]->entry().name == entry.name) {
      return QStringLiteral("Un poste porte déjà le nom « %1 ».").arg(entry.name);
    }
  }
  if (index >= 0 && trackers_[size_t(index)]->HasOpenSession() &&
      trackers_[size_t(index)]->entry().name != entry.name) {
    return QStringLiteral("Clôturez d’abord la séance ouverte sur ce poste pour le renommer.");
  }
  if (entry.host.trimmed().isEmpty()) {
    return QStringLiteral("Donnez l’adresse du poste.");
  }
  if (entry.port == 0) {
    return QStringLiteral("Le port doit être compris entre 1 et 65535.");
  }
  return QString();
}

StationTracker& Centre::Add(StationEntry entry) {
  const bool kept = !entry.forThisRun;
  trackers_.push_back(std::make_unique<StationTracker>(platform_, records_, std::move(entry),
                                                       sockets_(), wallClock_));
  StationTracker* tracker = trackers_.back().get();
  // The index is looked up at each signal because removals shift it: after Remove(0), the station
  // that was at 2 reports itself as 1.
  connect(tracker, &StationTracker::changed, this, [this, tracker] {
    for (int i = 0; i < count(); ++i) {
      if (trackers_[size_t(i)].get() == tracker) {
        emit stationChanged(i);
      }
    }
  });
  emit listChanged();
  if (kept) {
    Kept();
  }
  return *tracker;
}

void Centre::Edit(int index, StationEntry entry) {
  StationTracker& tracker = at(index);
  const bool wasKept = !tracker.entry().forThisRun;
  // The tracker's own flag wins over the caller's, so an edit cannot move a station into or out of
  // the settings.
  entry.forThisRun = tracker.entry().forThisRun;
  tracker.SetEntry(std::move(entry));
  emit listChanged();
  if (wasKept) {
    Kept();
  }
}

void Centre::Remove(int index) {
  // Read before the erase, after which this index means the next station or none.
  const bool wasKept = !at(index).entry().forThisRun;
  trackers_.erase(trackers_.begin() + index);
  emit listChanged();
  if (wasKept) {
    Kept();
  }
}

std::vector<StationEntry> Centre::KeptEntries() const {
  std::vector<StationEntry> kept;
  for (const auto& tracker : trackers_) {
    if (!tracker->entry().forThisRun) {
      kept.push_back(tracker->entry());
    }
  }
  return kept;
}

void Centre::Kept() {
  if (onKeptEntriesChanged) {
    onKeptEntriesChanged();
  }
}

}  // namespace condora::console
