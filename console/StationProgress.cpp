// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/StationProgress.h"

#include <algorithm>

#include "tests/chronoscope/Programme.h"

namespace condora::console {

namespace {

// Room for a loaded station, its timers and the network.
constexpr std::int64_t kGraceMs = 2000;

// The largest delay among the built-in programme lines, or 0 if there are none. The lines are
// parsed again at each call.
std::int64_t LongestChronoscopeDelayMs() {
  std::int64_t longest = 0;
  for (const QString& line : Programme::BuiltInLines()) {
    longest = std::max<std::int64_t>(longest, ParseProgrammeLine(line).delay);
  }
  return longest;
}

// Rounds to the nearest second: 1499 ms gives "1" and 1500 ms gives "2".
QString Seconds(std::int64_t ms) { return QString::number((ms + 500) / 1000); }

const QString kWhatToDo = QStringLiteral(
    "Vérifiez sur le poste que la fenêtre du test est ouverte et que le test se déroule.");

}  // namespace

// How long after a start word the first message is due: 2000 ms for the chronoscope words, 3000 ms
// for the coordination ones. Nothing means that no answer is timed, so OnCommandSent starts no
// wait for the word.
std::optional<std::int64_t> FirstMessageDueMs(const QByteArray& word) {
  if (word == "gochronoscope1" || word == "gochronoscope2") {
    return kGraceMs;
  }
  if (word == "govoiture" || word == "testvoiture") {
    return 1000 + kGraceMs;
  }
  return std::nullopt;
}

// The longest gap between messages that is still normal during a run. If the longest programme
// delay were 4000 ms, the chronoscope would be allowed 3000 + 4000 + 2000 = 9000 ms. VCM and Lahy
// have no limit, so their silence does not raise a warning or make their figures stale.
std::optional<std::int64_t> LongestSilenceMs(TestId test) {
  switch (test) {
    case TestId::kChronoscope:
      return 3000 + LongestChronoscopeDelayMs() + kGraceMs;
    case TestId::kCoordination:
      return 1000 + kGraceMs;
    case TestId::kVcm:
    case TestId::kLahy:
      return std::nullopt;
  }
  return std::nullopt;
}

StationProgress::StationProgress(QString stationName) : name_(std::move(stationName)) {}

void StationProgress::OnConnected(std::int64_t) { connected_ = true; }

// The awaited word is dropped too, so a start sent before the cut cannot raise a warning once the
// station is back.
void StationProgress::OnDisconnected(std::int64_t atMs) {
  connected_ = false;
  awaitedWord_.clear();
  derivation_.InterruptRunning(atMs);
  // A station that comes back may have restarted: no window is known open.
  openWindow_.reset();
}

namespace {

// The words that show a test's window (or start a run in it) and those that
// close it.
struct WindowWord {
  const char* word;
  TestId test;
  bool opens;
};
// Start words are listed as opening words as well, so after a reconnection has cleared the window,
// starting a run is enough to know it again. A word missing from this table leaves the known
// window as it is.
constexpr WindowWord kWindowWords[] = {
    {"chronoscope", TestId::kChronoscope, true},
    {"gochronoscope1", TestId::kChronoscope, true},
    {"gochronoscope2", TestId::kChronoscope, true},
    {"soundtestchronoscope", TestId::kChronoscope, true},
    {"roundtestchronoscope", TestId::kChronoscope, true},
    {"closechronoscope", TestId::kChronoscope, false},
    {"vcm", TestId::kVcm, true},
    {"govcm", TestId::kVcm, true},
    {"exemplevcm", TestId::kVcm, true},
    {"closevcm", TestId::kVcm, false},
    {"voiture", TestId::kCoordination, true},
    {"govoiture", TestId::kCoordination, true},
    {"testvoiture", TestId::kCoordination, true},
    {"closevoiture", TestId::kCoordination, false},
    {"lahy", TestId::kLahy, true},
    {"golahy", TestId::kLahy, true},
    {"refreshlahy", TestId::kLahy, true},
    {"closelahy", TestId::kLahy, false},
};

}  // namespace

void StationProgress::OnCommandSent(const QByteArray& word, std::int64_t atMs) {
  derivation_.OnCommand(word, atMs);
  for (const WindowWord& w : kWindowWords) {
    if (word == w.word) {
      if (w.opens) {
        // One window is remembered at a time, so opening another test's replaces it. A close
        // counts only for the test on record: "closevcm" sent after "voiture" leaves the
        // coordination window open.
        openWindow_ = w.test;
      } else if (openWindow_ == w.test) {
        openWindow_.reset();
      }
    }
  }
  // The word is a toggle, so the state is tracked by flipping it at each sending.
  if (word == "soundregulate") {
    exitSoundOn_ = !exitSoundOn_;
  }
  // A timed start replaces any earlier wait: "govoiture" sent at 10000 is due at 13000. Other
  // words leave a pending wait alone.
  if (const std::optional<std::int64_t> due = FirstMessageDueMs(word)) {
    awaitedWord_ = word;
    awaitedSinceMs_ = atMs;
    awaitedDueMs_ = atMs + *due;
  }
}

void StationProgress::OnMessage(const LinkMessage& message, std::int64_t atMs) {
  lastMessageMs_ = atMs;
  awaitedWord_.clear();  // the station's messages reach this console
  // Only the latest run is shown: once it is over, the runs before it are
  // let go, so a station that sends result after result keeps this small
  // and each message costs the same.
  if (derivation_.runs().size() >= kRunsKept) {
    // This is done before the new message is handed on, so that message goes to the fresh
    // derivation. While the latest run is still running nothing is dropped, even above kRunsKept,
    // since its figures would be lost.
    const std::optional<int> latest = derivation_.Latest();
    if (latest && derivation_.runs()[size_t(*latest)].state != RunState::kRunning) {
      derivation_ = SessionDerivation();
    }
  }
  derivation_.OnMessage(message, atMs);
}

// Closing a silent trial depends on time passing without a message, so the caller has to call this
// as the clock moves; NextDeadlineMs gives the times that matter.
void StationProgress::Advance(std::int64_t nowMs) { derivation_.CloseSilentTrials(nowMs); }

QString StationProgress::Text() const {
  // An open window with no run under way is said as such, never as a run.
  const std::optional<int> latest = derivation_.Latest();
  const TestRun* last = latest ? &derivation_.runs()[*latest] : nullptr;
  // With a window open and no run under way there are two cases. If the latest run is of another
  // test, or there is none, only the window is named. If it is of the same test, its outcome comes
  // first, as in "VCM terminé · fenêtre ouverte".
  if (openWindow_ && (last == nullptr || last->state != RunState::kRunning)) {
    if (last == nullptr || last->test != *openWindow_) {
      return QStringLiteral("Fenêtre %1 ouverte, aucun passage en cours")
          .arg(TestName(*openWindow_));
    }
    return RunText() + QStringLiteral(" · fenêtre ouverte");
  }
  return RunText();
}

QString StationProgress::RunText() const {
  const std::optional<int> latest = derivation_.Latest();
  if (!latest) {
    return QStringLiteral("Aucun test en cours");
  }
  const TestRun& run = derivation_.runs()[*latest];
  const QString name = TestName(run.test);
  // The feminine "Coordination" agrees with its participles.
  const bool feminine = run.test == TestId::kCoordination;
  // Each finished state returns its text here; only a running test goes on to the progress texts
  // below.
  switch (run.state) {
    case RunState::kComplete:
      return name + (feminine ? QStringLiteral(" terminée") : QStringLiteral(" terminé"));
    case RunState::kAbandoned:
      return name + (feminine ? QStringLiteral(" arrêtée") : QStringLiteral(" arrêté"));
    case RunState::kTrialEnded:
      return QStringLiteral("Coordination : essai terminé");
    case RunState::kInterrupted:
      return kInterruptedText;
    case RunState::kRunning:
      break;
  }
  switch (run.test) {
    case TestId::kChronoscope: {
      const ChronoscopeFigures& c = run.chronoscope;
      if (c.meanText.isEmpty() || c.presented == 0) {
        return QStringLiteral("Chronoscope : démarrage");
      }
      // Without the check on stepCount, a run whose step count is still 0 would satisfy 0 >= 0 and
      // be shown as finished.
      if (c.stepCount > 0 && c.finishedSteps >= c.stepCount) {
        return QStringLiteral("Chronoscope : fin du test");
      }
      return QStringLiteral("Chronoscope : stimulus %1/%2").arg(c.presented).arg(c.stepCount);
    }
    case TestId::kCoordination: {
      const CoordinationFigures& c = run.coordination;
      const QString head =
          c.trial ? QStringLiteral("Coordination (essai)") : QStringLiteral("Coordination");
      if (c.series.empty()) {
        return head + QStringLiteral(" : démarrage");
      }
      // Each entry of the series is shown as one second: 12 entries read "12 s".
      return head + QStringLiteral(" : %1 s").arg(c.series.size());
    }
    case TestId::kVcm:
      return QStringLiteral("VCM en cours");
    case TestId::kLahy:
      return QStringLiteral("Lahy en cours");
  }
  return {};
}

// The moment from which the latest run's silence is too long: its last message plus the limit for
// its test. With a last message at 20000, a coordination run gives 23000. Nothing when there is no
// run, when it is over, or when its test has no limit.
std::optional<std::int64_t> StationProgress::RunningSilenceDeadline() const {
  const std::optional<int> latest = derivation_.Latest();
  if (!latest) {
    return std::nullopt;
  }
  const TestRun& run = derivation_.runs()[*latest];
  if (run.state != RunState::kRunning || run.lastMessageMs == 0) {
    return std::nullopt;  // before its first message, the start's due time holds
  }
  const std::optional<std::int64_t> silence = LongestSilenceMs(run.test);
  if (!silence) {
    return std::nullopt;
  }
  return run.lastMessageMs + *silence;
}

// The unanswered start is looked at before the silence of a run, so it is the one reported when
// both apply. The moment of the deadline itself already counts as late. A disconnected station
// gets no warning here.
std::optional<QString> StationProgress::Warning(std::int64_t nowMs) const {
  if (!connected_) {
    return std::nullopt;
  }
  if (!awaitedWord_.isEmpty() && nowMs >= awaitedDueMs_) {
    return QStringLiteral(
               "Aucun message du poste « %1 » depuis l’envoi de « %2 » il y a %3 s, alors que "
               "le test aurait dû répondre. ")
               .arg(name_, QString::fromLatin1(awaitedWord_), Seconds(nowMs - awaitedSinceMs_)) +
           kWhatToDo;
  }
  const std::optional<std::int64_t> deadline = RunningSilenceDeadline();
  if (deadline && nowMs >= *deadline) {
    // Latest() holds a value here, because RunningSilenceDeadline returns a deadline only when
    // there is a latest run.
    const TestRun& run = derivation_.runs()[*derivation_.Latest()];
    if (run.test == TestId::kCoordination && run.coordination.trial) {
      return std::nullopt;  // a trial run ends without a word
    }
    return QStringLiteral(
               "Plus aucun message du poste « %1 » depuis %2 s, alors que le test %3 est en "
               "cours. Les chiffres affichés ne sont plus à jour. ")
               .arg(name_, Seconds(nowMs - run.lastMessageMs), TestName(run.test)) +
           kWhatToDo;
  }
  return std::nullopt;
}

// Follows the same deadlines as Warning, with one difference: a silent coordination trial raises
// no warning, yet its figures stop being current.
bool StationProgress::FiguresCurrent(std::int64_t nowMs) const {
  if (!connected_) {
    return false;
  }
  if (!awaitedWord_.isEmpty() && nowMs >= awaitedDueMs_) {
    return false;
  }
  const std::optional<std::int64_t> deadline = RunningSilenceDeadline();
  return !deadline || nowMs < *deadline;
}

// The earliest moment after `nowMs` at which the warning, the currency of the figures or a trial's
// state may change.
std::optional<std::int64_t> StationProgress::NextDeadlineMs(std::int64_t nowMs) const {
  std::optional<std::int64_t> next;
  const auto consider = [&next, nowMs](std::int64_t at) {
    // Deadlines already reached are left out, so a timer set from the result does not fire again
    // at once: at 10000, deadlines of 9000 and 13000 give 13000.
    if (at > nowMs) {
      next = next ? std::min(*next, at) : at;
    }
  };
  if (!awaitedWord_.isEmpty()) {
    consider(awaitedDueMs_);
  }
  if (const std::optional<std::int64_t> deadline = RunningSilenceDeadline()) {
    consider(*deadline);
  }
  // Every running trial is considered, not just the latest run. Each may have two limits, its
  // silence since the last message and its overall deadline, and the earlier one still ahead wins.
  for (const TestRun& run : derivation_.runs()) {
    if (run.test == TestId::kCoordination && run.coordination.trial &&
        run.state == RunState::kRunning) {
      if (run.lastMessageMs > 0) {
        consider(run.lastMessageMs + SessionDerivation::kTrialSilenceMs);
      }
      consider(SessionDerivation::TrialDeadline(run));
    }
  }
  return next;
}

}  // namespace condora::console
