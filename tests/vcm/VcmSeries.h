// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

#include "platform/Clock.h"

namespace condora::vcm {

// The five categories, in the order every answer key follows: key character
// 1 is category 1, and so on.
enum Category { kTrafficLights, kRoadSigns, kCyclists, kVehicles, kPedestrians };
inline constexpr int kCategoryCount = 5;

// One box per category: ticked, or for a key, present in the photograph.
using Marks = std::array<bool, kCategoryCount>;

// One photograph of the series and what the candidate made of it.
struct question {
  QString picture;             // the picture number as written in its key line ("01")
  QString answerKey;           // five characters "0" or "1", one per category
  std::int32_t omissions = 0;  // categories present but not ticked
  std::int32_t errors = 0;     // every wrong mark, the omissions included
};

// The test's key lines in the order of presentation: picture number, ";",
// then the five key characters.
inline constexpr std::array<const char*, 5> kKeyLines = {"01;01010", "03;11000", "04;00011",
                                                         "07;01010", "11;01010"};

// The example's key: road signs and vehicles.
inline constexpr char kExampleKey[] = "01010";

// The photographs the window holds, numbered 1 to kPictureCount.
inline constexpr int kPictureCount = 15;

// The timings of a photograph (ms): a warning, a blank, the photograph for
// its exposure, then the question panel a moment after it is hidden.
inline constexpr int kWarningMs = 2000;
inline constexpr int kBlankMs = 1500;
inline constexpr int kExposureMs = 2000;  // unless the examiner sets another
inline constexpr int kPanelDelayMs = 10;

// A series started with "Demarrer test" counts as taken once it has run this
// long with its window open; closing the window before then does not count.
inline constexpr int kTakenAfterMs = 15000;

// Splits a key line at its first ";". A line without ";" has an empty key.
question ParseKeyLine(QStringView line);

// The picture number of `picture` as a decimal value when it names one of
// the window's photographs (1 to 15); 0 for anything else.
int PictureNumber(QStringView picture);

// The categories a key names: character c is "1".
Marks KeyMarks(QStringView key);

// Adds one answer's marks to its question: a ticked category whose key
// character is "0" is an error; an unticked one whose character is "1" is an
// omission and an error.
void ScoreAnswer(question& q, const Marks& ticked);

// The example's correction: which categories were marked wrongly (their
// captions turn red) and the boxes as they should have been.
struct Correction {
  Marks wrong{};
  Marks right{};
};
Correction CorrectAnswer(QStringView key, const Marks& ticked);

// A series of five photographs: the questions rebuilt at every start, the
// one being shown or answered, and the time from the start to the last
// answer.
class VcmSeries {
 public:
  static constexpr int questionCount = 5;

  // Rebuilds fresh questions from the key lines and starts the clock.
  void Start(Ticks now);

  // Whether a photograph is left to show and answer.
  bool HasQuestionLeft() const { return currentQuestion_ < questionCount; }
  // The question being shown or answered, or nullptr when none is left.
  const question* Current() const;
  // Scores the current question with the boxes ticked and moves on to the
  // next. Does nothing when no question is left.
  void Answer(const Marks& ticked);
  // No question is left: the series ends with no totals.
  void Abandon() { currentQuestion_ = questionCount; }

  struct Totals {
    int errors = 0;        // every wrong mark over the series
    int omissions = 0;     // the missed categories among them
    int totalSeconds = 0;  // whole seconds from the start to `now`
    // The score deposited: a missed category counts twice.
    int VcmErrors() const { return errors + omissions; }
  };
  // The series ends at `now`: its totals, the time truncated to whole
  // seconds.
  Totals Finish(Ticks now);

  int currentQuestion() const { return currentQuestion_; }
  const std::array<question, questionCount>& questions() const { return questions_; }
  Ticks startTick() const { return startTick_; }
  int totalSeconds() const { return totalSeconds_; }

 private:
  std::array<question, questionCount> questions_{};
  // No question is left before the first start.
  int currentQuestion_ = questionCount;
  Ticks startTick_ = 0;
  int totalSeconds_ = 0;
};

}  // namespace condora::vcm
