// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/CommandGroups.h"

#include <gtest/gtest.h>

#include <map>

namespace condora::console {
namespace {

// Every word the station knows is on exactly one button, and only those,
// but the new candidate's, which opening a session sends, and the question
// of what the station can do, which every connection sends.
TEST(CommandGroupsTest, EveryCommandWordIsOnExactlyOneButton) {
  std::map<Command, int> seen;
  for (TestId test : kAllTests) {
    for (const CommandButton& b : ButtonsOf(test)) {
      ++seen[b.command];
      EXPECT_FALSE(b.caption.isEmpty());
    }
  }
  ASSERT_EQ(seen.size(), kCommandWords.size() - 2);
  for (const CommandWord& w : kCommandWords) {
    const bool sentByItself =
        w.command == Command::kNewCandidate || w.command == Command::kStationState;
    EXPECT_EQ(seen[w.command], sentByItself ? 0 : 1) << w.word;
    EXPECT_EQ(WordOf(w.command), QByteArray(w.word));
  }
}

// The buttons that start a run are those whose first message is awaited.
TEST(CommandGroupsTest, StartButtonsAreTheRunsStarts) {
  std::vector<Command> starts;
  for (TestId test : kAllTests) {
    for (const CommandButton& b : ButtonsOf(test)) {
      if (b.startsRun) {
        starts.push_back(b.command);
      }
    }
  }
  EXPECT_EQ(starts, (std::vector<Command>{Command::kGoChronoscope1, Command::kGoChronoscope2,
                                          Command::kGoVcm, Command::kTestVoiture,
                                          Command::kGoVoiture, Command::kGoLahy}));
}

}  // namespace
}  // namespace condora::console
