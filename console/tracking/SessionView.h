#pragma once

#include <QString>
#include <array>

#include "console/tracking/CommandGroups.h"

namespace condora::console {

// What the session view shows of one test.
struct TestView {
  // The figures of the run under way or of the last one, as they arrived.
  QString live;
  // False when `live` belongs to a run that is over or whose messages have
  // stopped coming: shown as such, never as current.
  bool liveIsCurrent = false;
  // The scores once the test has completed ("Moyenne : 312 ms, erreurs : 2").
  QString scores;
  // "Faible", "Correct", "Élevé", or empty.
  QString level;
  QString verdict;
  // Where the scores read from the messages may differ from the station's.
  QString note;
};

// Everything the session view shows, rebuilt from the records and the
// messages as they come.
struct SessionView {
  QString candidate;   // "DUPONT Marie, née le 3 mai 1990, dossier 2024-117"
  QString categories;  // "Véhicules légers et lourds"
  QString examiner;
  QString station;
  QString opened;                 // "ouverte le 21/12/2026 à 09:14"
  QString closed;                 // empty while open
  std::array<TestView, 4> tests;  // in the order of kAllTests
  QString conclusion;
  // A run that was started but whose first message has not come in time,
  // with what the examiner can do; a records write that failed.
  QString warning;
  bool readOnly = false;
};

}  // namespace condora::console
