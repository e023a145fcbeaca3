// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/vcm/VcmSeries.h"

#include <gtest/gtest.h>

namespace condora::vcm {
namespace {

// Checks the series logic without a window or a real clock: first the free functions on tables of
// cases, then VcmSeries through its whole cycle. The series tests pass made-up tick values to
// Start and Finish, so the expected seconds are exact. Between the two, each Answer moves the
// series on by one question, and calls made before the first start or after the last question must
// change nothing.
constexpr Marks kNone{};
constexpr Marks kAll{true, true, true, true, true};

TEST(VcmSeriesTest, KeyLinesSplitAtTheirFirstSemicolon) {
  struct Case {
    const char* line;
    const char* picture;
    const char* key;
  };
  // The third line has two semicolons: the second stays in the key, which shows that only the
  // first one splits.
  const Case cases[] = {
      {"01;01010", "01", "01010"},     {"11;01010", "11", "01010"},
      {"04;00011;x", "04", "00011;x"}, {"07", "07", ""},
      {";11000", "", "11000"},
  };
  for (const Case& c : cases) {
    const question q = ParseKeyLine(QString::fromLatin1(c.line));
    EXPECT_EQ(q.picture, QString::fromLatin1(c.picture)) << c.line;
    EXPECT_EQ(q.answerKey, QString::fromLatin1(c.key)) << c.line;
    EXPECT_EQ(q.errors, 0);
    EXPECT_EQ(q.omissions, 0);
  }
}

TEST(VcmSeriesTest, PictureNumbersNameOnlyTheFifteenPhotographs) {
  // "-1" is a valid number but fails the range check, while "0x1" fails to parse because the base
  // is fixed at 10.
  const std::pair<const char*, int> cases[] = {{"01", 1}, {"1", 1},  {"15", 15}, {"07", 7},
                                               {"00", 0}, {"16", 0}, {"-1", 0},  {"0x1", 0},
                                               {"ab", 0}, {"", 0}};
  for (const auto& [text, number] : cases) {
    EXPECT_EQ(PictureNumber(QString::fromLatin1(text)), number) << text;
  }
}

TEST(VcmSeriesTest, AnAnswerCountsWrongMarksAndMissedCategories) {
  struct Case {
    const char* key;
    Marks ticked;
    int errors;
    int omissions;
  };
  // In the fourth case the key 01010 meets ticks on 1 and 2: box 1 is an error, box 2 is right,
  // and box 4 is missed, which adds one omission and a second error.
  const Case cases[] = {
      {"11000", kNone, 2, 2},                              // photograph 03 left unanswered
      {"00011", kAll, 3, 0},                               // photograph 04 with every box ticked
      {"01010", {false, true, false, true, false}, 0, 0},  // exactly right
      {"01010", {true, true, false, false, false}, 2, 1},  // one absent ticked, one missed
      {"01010", {false, false, true, false, true}, 4, 2},  // all wrong
      {"0101", {false, false, false, false, true}, 2, 2},  // a short key: box 5 unmatched
  };
  for (const Case& c : cases) {
    // Built anew for each case, since ScoreAnswer adds to the counters and would carry one case's
    // marks into the next.
    question q{QStringLiteral("01"), QString::fromLatin1(c.key)};
    ScoreAnswer(q, c.ticked);
    EXPECT_EQ(q.errors, c.errors) << c.key;
    EXPECT_EQ(q.omissions, c.omissions) << c.key;
  }
}

TEST(VcmSeriesTest, TheCorrectionMarksWrongCategoriesAndGivesTheKey) {
  const Correction c =
      CorrectAnswer(QString::fromLatin1(kExampleKey), {true, true, false, false, false});
  // Category 1 is ticked against '0' and category 4 left blank against '1'; both count as wrong.
  EXPECT_EQ(c.wrong, (Marks{true, false, false, true, false}));
  EXPECT_EQ(c.right, (Marks{false, true, false, true, false}));
  const Correction perfect =
      CorrectAnswer(QString::fromLatin1(kExampleKey), {false, true, false, true, false});
  EXPECT_EQ(perfect.wrong, kNone);
}

TEST(VcmSeriesTest, ASeriesRunsTheFiveKeyLinesInOrderAndTotalsThem) {
  VcmSeries series;
  EXPECT_FALSE(series.HasQuestionLeft()) << "nothing to answer before the first start";
  series.Answer(kAll);  // ignored

  series.Start(1000);
  const char* pictures[] = {"01", "03", "04", "07", "11"};
  for (int i = 0; i < VcmSeries::questionCount; ++i) {
    ASSERT_TRUE(series.HasQuestionLeft());
    EXPECT_EQ(series.currentQuestion(), i);
    EXPECT_EQ(series.Current()->picture, QString::fromLatin1(pictures[i]));
    // Leaving the first question blank against 01010 gives two omissions and two errors; the
    // others are answered from their own keys and add nothing. Hence the totals of 2 and 2 below,
    // and 4 once omissions count twice.
    series.Answer(i == 0 ? kNone : KeyMarks(series.Current()->answerKey));
  }
  EXPECT_FALSE(series.HasQuestionLeft());
  EXPECT_EQ(series.Current(), nullptr);
  series.Answer(kAll);  // no question left: counts nowhere

  const VcmSeries::Totals totals = series.Finish(1000 + 47900);
  EXPECT_EQ(totals.errors, 2);
  EXPECT_EQ(totals.omissions, 2);
  EXPECT_EQ(totals.VcmErrors(), 4);
  EXPECT_EQ(totals.totalSeconds, 47) << "47.9 s is 47 whole seconds";
  EXPECT_EQ(series.totalSeconds(), 47);

  // A new start begins afresh.
  series.Start(90000);
  EXPECT_EQ(series.currentQuestion(), 0);
  for (const question& q : series.questions()) {
    EXPECT_EQ(q.errors, 0);
    EXPECT_EQ(q.omissions, 0);
  }
}

TEST(VcmSeriesTest, TheTimeIsRightAcrossTheTickCountersWrap) {
  VcmSeries series;
  // The counter wraps 10001 ticks after this start, so in 32 bits the end value is 49998, smaller
  // than the start; the difference must still come out as 59999 ms.
  const Ticks start = 0xFFFFFFFFu - 10000;
  series.Start(start);
  EXPECT_EQ(series.Finish(Ticks(start + 59999)).totalSeconds, 59);
}

}  // namespace
}  // namespace condora::vcm
