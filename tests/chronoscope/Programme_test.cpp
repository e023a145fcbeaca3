// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/chronoscope/Programme.h"

#include <gtest/gtest.h>

#include <climits>
#include <numeric>

namespace condora {
namespace {

TEST(ProgrammeTest, LoadsTheSeventeenBuiltInSteps) {
  Programme programme;
  programme.LoadProgramme();
  // The sizes are asserted, not just expected: a failure ends the test before the indexing below
  // could run past the steps.
  ASSERT_EQ(programme.stepCount, 17);
  ASSERT_EQ(programme.steps.size(), 17u);
  EXPECT_EQ(programme.currentStep, 0);
  EXPECT_EQ(programme.programmeLines[0], "300;Voyant;Main");
  EXPECT_EQ(programme.programmeLines[3], "400;Son;Pied");
  EXPECT_EQ(programme.programmeLines[16], "300;Voyant;Main");
  // Slot 17 is the first one after the 17 lines, so it shows where the copy ended.
  EXPECT_TRUE(programme.programmeLines[17].isEmpty());

  const action& first = programme.steps[0];
  EXPECT_EQ(first.delay, 300);
  EXPECT_EQ(first.stimulus, "Voyant");
  EXPECT_EQ(first.limb, "Main");
  EXPECT_EQ(programme.steps[3].stimulus, "Son");
  EXPECT_EQ(programme.steps[3].limb, "Pied");
  EXPECT_EQ(programme.steps[16].delay, 300);

  // Step numbers counted from 1, hence the k - 1 when indexing. Each step missing here must be a
  // sound, and the limb has to go with the stimulus: Main for a light, Pied for a sound.
  const std::vector<int> lights = {1, 2, 3, 6, 8, 12, 13, 15, 17};
  int delays = 0;
  for (int k = 1; k <= 17; ++k) {
    const action& step = programme.steps[std::size_t(k - 1)];
    const bool light = std::find(lights.begin(), lights.end(), k) != lights.end();
    EXPECT_EQ(step.stimulus, light ? "Voyant" : "Son") << "step " << k;
    EXPECT_EQ(step.limb, light ? "Main" : "Pied") << "step " << k;
    EXPECT_EQ(step.reactionTime, 1000.0);
    EXPECT_EQ(step.responded, 0);
    EXPECT_EQ(step.correct, 0);
    delays += step.delay;
  }
  // Eight delays of 300, seven of 400 and two of 500: 2400 + 2800 + 1000. With 17 waits of 3000 ms
  // this makes the 57 200 ms at which the last onset is due.
  EXPECT_EQ(delays, 6200);
}

TEST(ProgrammeTest, ReloadingDiscardsTheLastRunsAnswers) {
  Programme programme;
  programme.LoadProgramme();
  for (action& step : programme.steps) {
    step.reactionTime = 321.5;
    step.responded = 1;
    step.correct = 1;
  }
  // Slot 40 lies beyond the built-in lines, so only the clearing of all slots can empty it;
  // copying the lines again would leave it as it is.
  programme.programmeLines[40] = QStringLiteral("left over");
  programme.currentStep = 18;
  programme.LoadProgramme();
  EXPECT_EQ(programme.currentStep, 0);
  EXPECT_TRUE(programme.programmeLines[40].isEmpty());
  for (const action& step : programme.steps) {
    EXPECT_EQ(step.reactionTime, 1000.0);
    EXPECT_EQ(step.responded, 0);
    EXPECT_EQ(step.correct, 0);
  }
}

TEST(ProgrammeTest, ParsesLines) {
  struct Case {
    const char* line;
    std::int32_t delay;
    const char* stimulus;
    const char* limb;
  };
  // Besides whole lines, the rows cover blanks and signs before the number, a number cut short by
  // a letter, no digits at all, missing or empty fields, a third separator, and saturation at both
  // ends of the 32-bit range.
  const Case cases[] = {
      {"400;Son;Pied", 400, "Son", "Pied"},
      {"  -25;Voyant;Main", -25, "Voyant", "Main"},
      {"+7ms;Son;Pied", 7, "Son", "Pied"},
      {"abc;Son;Pied", 0, "Son", "Pied"},
      {";Son;Pied", 0, "Son", "Pied"},
      {"300", 300, "", ""},
      {"300;Voyant", 300, "Voyant", ""},
      {"300;;", 300, "", ""},
      {"1;voyant;Main;x", 1, "voyant", "Main;x"},  // kept as written: "voyant" is no light
      {"99999999999;Son;Pied", INT_MAX, "Son", "Pied"},
      {"-99999999999;Son;Pied", INT_MIN, "Son", "Pied"},
  };
  for (const Case& c : cases) {
    const action step = ParseProgrammeLine(QString::fromLatin1(c.line));
    EXPECT_EQ(step.delay, c.delay) << c.line;
    EXPECT_EQ(step.stimulus, QString::fromLatin1(c.stimulus)) << c.line;
    EXPECT_EQ(step.limb, QString::fromLatin1(c.limb)) << c.line;
    // Parsing sets only the three text fields' values, so the reaction time must still be the
    // default of an unanswered step.
    EXPECT_EQ(step.reactionTime, 1000.0) << c.line;
  }
}

TEST(ProgrammeTest, BrowsingStaysWithinTheSteps) {
  Programme programme;
  programme.GoToNext();  // nothing loaded yet
  EXPECT_EQ(programme.currentStep, 0);
  programme.LoadProgramme();
  programme.GoToPrevious();
  EXPECT_EQ(programme.currentStep, 0);
  // Sixteen moves reach the last step from the first; the other fourteen must leave the index at
  // 16.
  for (int i = 0; i < 30; ++i) {
    programme.GoToNext();
  }
  EXPECT_EQ(programme.currentStep, 16);
  programme.currentStep = 18;  // where a finished run leaves it
  // One back from 18 is 17, still past the end, so the clamp brings it to the last step, 16.
  programme.GoToPrevious();
  EXPECT_EQ(programme.currentStep, 16);
  programme.GoToFirst();
  EXPECT_EQ(programme.currentStep, 0);
}

}  // namespace
}  // namespace condora
