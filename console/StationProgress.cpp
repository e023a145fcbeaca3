// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/StationProgress.h"

#include <algorithm>

#include "tests/chronoscope/Programme.h"

namespace condora::console {

namespace {

// Room for a loaded station, its timers and the network.
constexpr std::int64_t kGraceMs = 2000;

// Parses each built-in programme line and keeps the largest delay. The search starts from 0, so an
// empty programme yields 0 and the silence limit built on it keeps its fixed part.
std::int64_t LongestChronoscopeDelayMs() {
  std::int64_t longest = 0;
  for (const QString& line : Programme::BuiltInLines()) {
    longest = std::max<std::int64_t>(longest, ParseProgrammeLine(line).delay);
  }
  return longest;
}

// Rounds to the nearest whole second, halves upward, for a duration that is not negative: 2499 ms
// gives "2", 2500 ms gives "3".
QString Seconds(std::int64_t ms) { return QString::number((ms + 500) / 1000); }

const QString kWhatToDo = QStringLiteral(
    "Vérifiez sur le poste que la fenêtre du test est ouverte et que le test se déroule.");

}  // namespace

// Every command is listed and there is no default, so a compiler that checks enum switches can
// point out a new command nobody has placed here. Only a word given a time here arms the wait in
// OnCommandSent.
std::optional<std::int64_t> FirstMessageDueMs(Command command) {
  switch (command) {
    case Command::kGoChronoscope1:
    case Command::kGoChronoscope2:
      return kGraceMs;
    case Command::kGoVoiture:
    case Command::kTestVoiture:
      // The first report comes after one second of driving, so the limit is 1000 + 2000 = 3000 ms
      // from the send.
      return 1000 + kGraceMs;
    case Command::kGoVcm:
    case Command::kGoLahy:
      return std::nullopt;  // they speak only at their end
    case Command::kVoiture:
    case Command::kCloseVoiture:
    case Command::kSoundRegulate:
    case Command::kCloseVcm:
    case Command::kExempleVcm:
    case Command::kCloseChronoscope:
    case Command::kSoundTestChronoscope:
    case Command::kRoundTestChronoscope:
    case Command::kCloseLahy:
    case Command::kRefreshLahy:
    case Command::kChronoscope:
    case Command::kVcm:
    case Command::kLahy:
    case Command::kNewCandidate:
    case Command::kStationState:
      return std::nullopt;
  }
  return std::nullopt;
}

std::vector<Command> InterruptWords(TestId test) {
  switch (test) {
    case TestId::kChronoscope:
      return {Command::kCloseChronoscope};
    case TestId::kVcm:
      return {Command::kCloseVcm};
    case TestId::kCoordination:
      return {Command::kCloseVoiture};
    case TestId::kLahy:
      return {Command::kRefreshLahy, Command::kCloseLahy};
  }
  return {};
}

std::optional<std::int64_t> LongestSilenceMs(TestId test) {
  switch (test) {
    case TestId::kChronoscope:
      // The grace is added once to the longest legitimate gap. With a longest delay of 4000 ms,
      // for example, the limit would be 3000 + 4000 + 2000 = 9000 ms.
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

void StationProgress::OnDisconnected(std::int64_t atMs) {
  connected_ = false;
  // An empty word is what marks that nothing is awaited; the two times beside it keep their old
  // values and are read only while the word is set. Without this, a start sent before the drop
  // could raise a warning after the station reconnects.
  awaitedWord_.clear();
  derivation_.InterruptRunning(atMs);
  // A station that comes back may have restarted: no window is known open.
  openWindow_.reset();
}

namespace {

// What a command does to the test windows of the station: the test whose
// window it shows (or starts a run in), or closes.
struct WindowEffect {
  TestId test;
  // True when the command shows the window or starts a run in it, false when it closes it.
  bool opens;
};

// Start, example and sound test words count as opening too, so the window is known even if the
// plain opening word was not sent first. Nothing is returned for words that touch no window.
std::optional<WindowEffect> WindowEffectOf(Command command) {
  switch (command) {
    case Command::kChronoscope:
    case Command::kGoChronoscope1:
    case Command::kGoChronoscope2:
    case Command::kSoundTestChronoscope:
    case Command::kRoundTestChronoscope:
      return WindowEffect{TestId::kChronoscope, true};
    case Command::kCloseChronoscope:
      return WindowEffect{TestId::kChronoscope, false};
    case Command::kVcm:
    case Command::kGoVcm:
    case Command::kExempleVcm:
      return WindowEffect{TestId::kVcm, true};
    case Command::kCloseVcm:
      return WindowEffect{TestId::kVcm, false};
    case Command::kVoiture:
    case Command::kGoVoiture:
    case Command::kTestVoiture:
      return WindowEffect{TestId::kCoordination, true};
    case Command::kCloseVoiture:
      return WindowEffect{TestId::kCoordination, false};
    case Command::kLahy:
    case Command::kGoLahy:
    case Command::kRefreshLahy:
      return WindowEffect{TestId::kLahy, true};
    case Command::kCloseLahy:
      return WindowEffect{TestId::kLahy, false};
    case Command::kSoundRegulate:
    case Command::kNewCandidate:
    case Command::kStationState:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void StationProgress::OnCommandSent(const QByteArray& word, std::int64_t atMs) {
  if (const std::optional<Command> command = MatchCommand(word)) {
    OnCommandSent(*command, atMs);
  }
}

// A command without a due time leaves an earlier wait as it stands, while a new start word
// replaces it, so at most one word is awaited at a time.
void StationProgress::OnCommandSent(Command command, std::int64_t atMs) {
  derivation_.OnCommand(command, atMs);
  if (const std::optional<WindowEffect> effect = WindowEffectOf(command)) {
    if (effect->opens) {
      // One window is remembered per station: opening another test's window replaces it. A close
      // word for a different test changes nothing, so closing Lahy while VCM is recorded leaves
      // VCM open.
      openWindow_ = effect->test;
    } else if (openWindow_ == effect->test) {
      openWindow_.reset();
    }
  }
  if (command == Command::kSoundRegulate) {
    // The word carries no on or off value, so the state is known only by counting: each send must
    // pass through here exactly once.
    exitSoundOn_ = !exitSoundOn_;
  }
  if (const std::optional<std::int64_t> due = FirstMessageDueMs(command)) {
    awaitedWord_ = WordOf(command);
    awaitedSinceMs_ = atMs;
    // A coordination start sent at 10000 is due at 13000.
    awaitedDueMs_ = atMs + *due;
  }
}

void StationProgress::OnMessage(const LinkMessage& message, std::int64_t atMs) {
  lastMessageMs_ = atMs;
  // Any message ends the wait, whichever test it belongs to.
  awaitedWord_.clear();  // the station's messages reach this console
  // Only the latest run is shown: once it is over, the runs before it are
  // let go, so a station that sends result after result keeps this small
  // and each message costs the same.
  if (derivation_.runs().size() >= kRunsKept) {
    const std::optional<int> latest = derivation_.Latest();
    // A run still under way blocks the reset, which would lose its figures; the list may then grow
    // past kRunsKept until that run ends. The reset comes before the new message is handed over,
    // so that message lands in the fresh derivation.
    if (latest && derivation_.runs()[size_t(*latest)].state != RunState::kRunning) {
      derivation_ = SessionDerivation();
    }
  }
  derivation_.OnMessage(message, atMs);
}

void StationProgress::Advance(std::int64_t nowMs) { derivation_.CloseSilentTrials(nowMs); }

QString StationProgress::Text() const {
  // An open window with no run under way is said as such, never as a run.
  const std::optional<int> latest = derivation_.Latest();
  const TestRun* last = latest ? &derivation_.runs()[*latest] : nullptr;
  if (openWindow_ && (last == nullptr || last->state != RunState::kRunning)) {
    // When the last run belongs to another test, its result would mislead beside this window, so
    // only the window is named. When it is the same test, the result stays and the window is
    // added, as in "VCM terminé · fenêtre ouverte".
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
  // Each finished state returns from this switch; only a running run goes on to the progress texts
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
      // The count must be above zero first, or a programme of unknown length would read as
      // finished, since 0 >= 0.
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
      // Each entry of the series counts as one second, so 23 entries read "23 s".
      return head + QStringLiteral(" : %1 s").arg(c.series.size());
    }
    case TestId::kVcm:
      return QStringLiteral("VCM en cours");
    case TestId::kLahy:
      return QStringLiteral("Lahy en cours");
  }
  return {};
}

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
  // A coordination run last heard at 20000 is overdue from 23000.
  return run.lastMessageMs + *silence;
}

std::optional<QString> StationProgress::Warning(std::int64_t nowMs) const {
  if (!connected_) {
    return std::nullopt;
  }
  if (!awaitedWord_.isEmpty() && nowMs >= awaitedDueMs_) {
    // The time shown runs from the send, not from the due time: a chronoscope start sent at 10000
    // is late at 12000, and at 12600 the text says 3 s.
    return QStringLiteral(
               "Aucun message du poste « %1 » depuis l’envoi de « %2 » il y a %3 s, alors que "
               "le test aurait dû répondre. ")
               .arg(name_, QString::fromLatin1(awaitedWord_), Seconds(nowMs - awaitedSinceMs_)) +
           kWhatToDo;
  }
  const std::optional<std::int64_t> deadline = RunningSilenceDeadline();
  if (deadline && nowMs >= *deadline) {
    // A deadline exists only when there is a latest run, so Latest() holds a value here.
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

// Uses the same two limits as Warning, inclusive in both, so figures turn old at the moment a
// warning starts. The difference is a silent trial run: it raises no warning, yet its figures
// still count as old. With no run under way and no late start, the answer is true.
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

std::optional<std::int64_t> StationProgress::NextDeadlineMs(std::int64_t nowMs) const {
  std::optional<std::int64_t> next;
  const auto consider = [&next, nowMs](std::int64_t at) {
    // Strictly later than now: a deadline already reached is dropped, so the caller's timer is not
    // set again for the same instant. At 12000, with deadlines at 12000 and 13000, the result is
    // 13000.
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
  // Goes through all the runs kept, not just the latest, looking for trials still running, whose
  // end by silence changes the text only once Advance is called.
  for (const TestRun& run : derivation_.runs()) {
    if (run.test == TestId::kCoordination && run.coordination.trial &&
        run.state == RunState::kRunning) {
      // Zero means no message yet, so there is no moment to count the silence from; the trial's
      // own deadline below applies either way.
      if (run.lastMessageMs > 0) {
        consider(run.lastMessageMs + SessionDerivation::kTrialSilenceMs);
      }
      consider(SessionDerivation::TrialDeadline(run));
    }
  }
  return next;
}

}  // namespace condora::console
