// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/OnsetTiming.h"

#include <gtest/gtest.h>

#include "console/report/SampleSession.h"

namespace condora::report {
namespace {

// Arrival times in ms, each with its step, as the console recorded them.
std::vector<ProgressArrival> Arrivals(const std::vector<std::pair<int, double>>& table) {
  std::vector<ProgressArrival> out;
  for (const auto& [step, ms] : table) {
    // CheckOnsets divides by 1000 to get milliseconds, so the table's values are scaled up to
    // microseconds here.
    out.push_back({step, static_cast<std::int64_t>(ms * 1000)});
  }
  return out;
}

TEST(OnsetTiming, ChecksEachIntervalAgainstThreeSecondsPlusTheComingDelay) {
  // Built-in delays: 300, 300, 400, 400 (steps 1 to 4).
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> arrivals;
    std::vector<double> offsets;  // per interval, observed minus expected
    int offCount;
  };
  // In the second case step 3 comes 3412 ms after step 2 against 3400 expected, hence 12; step 4
  // follows 3400 ms later, hence 0, since a late onset does not carry over to the next interval.
  // In the last case the drop from step 2 to step 1 opens the last run, so the three earlier
  // arrivals leave no offset.
  const Case cases[] = {
      {"on time, from the examiner start",
       {{1, 0}, {1, 3300.4}, {2, 6600.9}, {3, 10000.1}, {4, 13400}},
       {0.4, 0.5, -0.8, -0.1},
       0},
      {"a late onset in the table: step 3 presented 12 ms late",
       {{1, 0}, {1, 3300}, {2, 6600}, {3, 10012}, {4, 13412}},
       {0, 0, 12, 0},
       1},
      {"an early arrival counts too: 5.5 ms short", {{1, 0}, {2, 3294.5}}, {-5.5}, 1},
      {"exactly 5 ms off is within tolerance", {{1, 0}, {2, 3305}}, {5}, 0},
      {"the wait from the examiner start is shown but not counted",
       {{1, 0}, {1, 3292}, {2, 6592}},
       {-8, 0},
       0},
      {"a missing message: the expected time spans both waits",
       {{1, 3300}, {3, 10000.2}},
       {0.2},
       0},
      {"two messages in one read arrive together",
       {{1, 3300}, {2, 6600}, {3, 6600}},
       {0, -3400},
       1},
      {"only the last run counts after a restart",
       {{1, 0}, {1, 3300}, {2, 5000}, {1, 20000}, {1, 23300}, {2, 26600}},
       {0, 0},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TimingNote note = CheckOnsets(Arrivals(c.arrivals));
    // A mismatch has to stop the case here, because the loop below indexes the intervals by the
    // number of expected offsets.
    ASSERT_EQ(note.intervals.size(), c.offsets.size());
    for (std::size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_NEAR(note.intervals[i].offsetMs(), c.offsets[i], 1e-6) << i;
    }
    EXPECT_EQ(note.offCount, c.offCount);
    EXPECT_EQ(note.warn(), c.offCount > 0);
  }
}

TEST(OnsetTiming, SaysWhichStimulusWasFurthestOff) {
  const TimingNote note = CheckOnsets(SampleSession(9, 48.0).chronoscope->progress);
  // The wait from the examiner start is one of the 17 intervals, which leaves 16 between stimuli.
  EXPECT_EQ(note.intervals.size(), 17u);
  EXPECT_TRUE(note.intervals.front().fromStart);
  EXPECT_EQ(note.countedCount, 16);
  // The next line dereferences the pointer, so a null must end the test.
  ASSERT_NE(note.worst(), nullptr);
  EXPECT_EQ(note.worst()->toStep, 9);
  EXPECT_EQ(note.offCount, 1);  // the stimuli after it keep their own waits
  EXPECT_EQ(note.Text(),
            QStringLiteral("ATTENTION : 1 intervalle entre stimuli sur 16 s’écarte de plus de "
                           "5,0 ms du programme (jusqu’à +48,0 ms au stimulus 9) : poste "
                           "chargé ou défaillant, vérifier ce passage avant de se fier à son "
                           "verdict."));
  // No arrivals means no counted interval, so worst() is null and Text() falls back to its
  // unmeasured sentence.
  EXPECT_TRUE(CheckOnsets({}).Text().startsWith(QStringLiteral("Cadence non mesurée")));
}

}  // namespace
}  // namespace condora::report
