// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Fuzz target for the console's reading of a station: whatever bytes arrive,
// mixed with whatever command words the console sent, the runs derived from
// them hold together (a complete run has its scores, no other run has any)
// and the station's rules classify them without fault.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "console/Derivation.h"
#include "link/Commands.h"
#include "link/MessageReader.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

using condora::Command;
using condora::console::RunState;
using condora::console::SessionDerivation;
using condora::console::TestId;

// The test whose run a command starts, if it starts one.
std::optional<TestId> Starts(Command command) {
  switch (command) {
    case Command::kGoChronoscope1:
    case Command::kGoChronoscope2:
      return TestId::kChronoscope;
    case Command::kGoVoiture:
    case Command::kTestVoiture:
      return TestId::kCoordination;
    case Command::kGoVcm:
      return TestId::kVcm;
    case Command::kGoLahy:
      return TestId::kLahy;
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
      break;
  }
  return std::nullopt;
}

// A start command leaves a run of its test under way, begun then; any other
// command leaves no run under way that was not before it.
void CheckCommand(const SessionDerivation& derivation, size_t runsBefore, Command command,
                  std::int64_t now) {
  const std::optional<TestId> started = Starts(command);
  if (!started && derivation.runs().size() > runsBefore) {
    Broken("a run begun by a command that starts none");
  }
  if (started) {
    const std::optional<int> latest = derivation.Latest();
    if (!latest) Broken("a start command made no run");
    const auto& run = derivation.runs()[size_t(*latest)];
    if (run.test != *started || run.state != RunState::kRunning || run.startedMs != now) {
      Broken("a start command left no run of its test under way");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace condora;
  using namespace condora::console;
  SessionDerivation derivation;
  MessageReader reader;
  std::int64_t now = 1'766'000'000'000;
  // A byte 0xFF followed by n sends command n; any other run of bytes up to
  // the next 0xFF arrives as one read, a little later.
  std::size_t i = 0;
  while (i < size) {
    if (data[i] == 0xFF) {
      if (i + 1 < size) {
        const Command command = kCommandWords[data[i + 1] % kCommandWords.size()].command;
        const size_t before = derivation.runs().size();
        derivation.OnCommand(WordOf(command), now);
        CheckCommand(derivation, before, command, now);
      }
      i += 2;
      continue;
    }
    std::size_t end = i;
    while (end < size && data[end] != 0xFF) ++end;
    now += 1 + (data[i] % 64) * 100;
    reader.Feed(QByteArray(reinterpret_cast<const char*>(data + i), qsizetype(end - i)),
                std::chrono::milliseconds(now));
    for (const LinkMessage& m : reader.Take()) derivation.OnMessage(m, now);
    derivation.CloseSilentTrials(now);
    i = end;
  }
  for (const TestRun& run : derivation.runs()) {
    if ((run.state == RunState::kComplete) != run.deposit.has_value()) {
      Broken("a complete run without scores, or scores on another run");
    }
    if (run.finishedMs != 0 && run.finishedMs < run.startedMs) Broken("ended before it began");
    if (run.test == TestId::kChronoscope) {
      int previous = 0;
      for (const ChronoscopeStep& s : run.chronoscope.steps) {
        if (s.number <= previous) Broken("steps out of order");
        previous = s.number;
      }
    }
  }
  const Interpretation interpretation = derivation.Interpret();
  for (int level : interpretation.levels) {
    if (level < 0 || level > 3) Broken("a level out of range");
  }
  derivation.Deposits();
  return 0;
}
