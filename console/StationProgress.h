// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "console/Derivation.h"
#include "link/MessageReader.h"

namespace condora::console {

// When the first message of a run started by a command word is due, counted
// from the send, with room for a loaded station and network. The chronoscope
// answers its start at once ("chrononext;1/N;"), the coordination test after
// its first second. The VCM and Lahy tests send only at their end, which
// depends on the candidate: no time can be promised for them.
std::optional<std::int64_t> FirstMessageDueMs(Command command);

// The words that end a run of `test` under way, unscored, and close its
// window: its close word; for the Lahy test, whose closed window lets the
// run go on, the window shown again first, which abandons the run.
std::vector<Command> InterruptWords(TestId test);

// What a run shows once its station dropped or restarted before its end.
inline const QString kInterruptedText =
    QStringLiteral("Poste déconnecté pendant le test : passation interrompue");

// The longest a running test stays silent between two of its messages: the
// chronoscope between stimuli (3000 ms plus the longest delay of its
// programme), the coordination test between reports; none for the VCM and
// Lahy tests, which send only at their end.
std::optional<std::int64_t> LongestSilenceMs(TestId test);

// What one station is doing, as its messages tell it: the progress text of
// the station list, the warning when a run the console started brings no
// message, and whether the figures on show are current.
class StationProgress {
 public:
  explicit StationProgress(QString stationName);

  void OnConnected(std::int64_t atMs);
  void OnDisconnected(std::int64_t atMs);
  // A word sent, as the raw log holds it; one the station does not know
  // changes nothing.
  void OnCommandSent(const QByteArray& word, std::int64_t atMs);
  void OnCommandSent(Command command, std::int64_t atMs);
  void OnMessage(const LinkMessage& message, std::int64_t atMs);
  // The caller's timer, at NextDeadlineMs: ends a trial run whose reports
  // have stopped.
  void Advance(std::int64_t nowMs);

  // "Chronoscope : stimulus 5/17", "Coordination : 23 s", "VCM terminé",
  // "Aucun test en cours", and whether a test's window is open on the
  // station with no run under way ("Fenêtre VCM ouverte, aucun passage en
  // cours").
  QString Text() const;
  // The test whose window the console last opened on the station and has
  // not closed since, if any.
  std::optional<TestId> openWindow() const { return openWindow_; }
  // Whether the coordination test's exit sound is on, as the console's
  // "soundregulate" words left it (on when the station starts).
  bool exitSoundOn() const { return exitSoundOn_; }
  // The French warning for the examiner when a run the console started has
  // brought no message within its due time, or a running test has gone
  // silent; nothing otherwise.
  std::optional<QString> Warning(std::int64_t nowMs) const;
  // Whether the figures of the test in progress can be shown as current: a
  // run in progress that is late with its messages, or a station that is not
  // connected, shows its last figures as old.
  bool FiguresCurrent(std::int64_t nowMs) const;
  // When, after `nowMs`, Warning, FiguresCurrent or Text can next change
  // without a new event (call Advance then), for the caller's timer; nothing
  // when no deadline is pending.
  std::optional<std::int64_t> NextDeadlineMs(std::int64_t nowMs) const;

  // The time of the last message, 0 before the first.
  std::int64_t lastMessageMs() const { return lastMessageMs_; }
  bool connected() const { return connected_; }
  const SessionDerivation& derivation() const { return derivation_; }

 private:
  std::optional<std::int64_t> RunningSilenceDeadline() const;
  QString RunText() const;  // the latest run alone

  QString name_;
  // How many runs are kept before the finished ones are let go.
  static constexpr size_t kRunsKept = 32;
  SessionDerivation derivation_;
  bool connected_ = false;
  std::int64_t lastMessageMs_ = 0;
  // The start word sent and awaiting its run's first message.
  QByteArray awaitedWord_;
  std::int64_t awaitedSinceMs_ = 0;
  std::int64_t awaitedDueMs_ = 0;
  std::optional<TestId> openWindow_;
  bool exitSoundOn_ = true;
};

}  // namespace condora::console
