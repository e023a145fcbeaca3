// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/vcm/VcmSeries.h"

#include <algorithm>

namespace condora::vcm {

// Scores a series of photographs against their key lines. Start turns the key lines into fresh
// questions, Answer hands the current one to ScoreAnswer and then steps the index, and Finish adds
// up the counters the questions have gathered. ScoreAnswer adds to the counts already there, so a
// new series relies on Start replacing the questions. CorrectAnswer compares boxes with a key in
// the same way but returns flags per category instead of counting.
question ParseKeyLine(QStringView line) {
  question q;
  const qsizetype separator = line.indexOf(u';');
  if (separator < 0) {
    q.picture = line.toString();
  } else {
    q.picture = line.left(separator).toString();
    q.answerKey = line.mid(separator + 1).toString();
  }
  return q;
}

int PictureNumber(QStringView picture) {
  bool ok = false;
  const int number = picture.toInt(&ok, 10);
  return ok && number >= 1 && number <= kPictureCount ? number : 0;
}

Marks KeyMarks(QStringView key) {
  Marks marks{};
  for (int c = 0; c < kCategoryCount && c < key.size(); ++c) {
    marks[std::size_t(c)] = key[c] == u'1';
  }
  return marks;
}

void ScoreAnswer(question& q, const Marks& ticked) {
  for (int c = 0; c < kCategoryCount; ++c) {
    // Past the end of a short key k is a null QChar, equal to neither '0' nor '1', so that
    // category adds no mark whether ticked or not.
    const QChar k = c < q.answerKey.size() ? q.answerKey[c] : QChar();
    const bool box = ticked[std::size_t(c)];
    if (box && k == u'0') {
      ++q.errors;
    }
    if (!box && k == u'1') {
      ++q.omissions;
      ++q.errors;
    }
  }
}

Correction CorrectAnswer(QStringView key, const Marks& ticked) {
  Correction correction;
  for (int c = 0; c < kCategoryCount; ++c) {
    const QChar k = c < key.size() ? key[c] : QChar();
    const bool box = ticked[std::size_t(c)];
    correction.wrong[std::size_t(c)] = (!box && k == u'1') || (box && k == u'0');
    correction.right[std::size_t(c)] = k == u'1';
  }
  return correction;
}

void VcmSeries::Start(Ticks now) {
  currentQuestion_ = 0;
  for (std::size_t i = 0; i < questions_.size(); ++i) {
    questions_[i] = ParseKeyLine(QString::fromLatin1(kKeyLines[i]));
  }
  startTick_ = now;
}

const question* VcmSeries::Current() const {
  return HasQuestionLeft() ? &questions_[std::size_t(currentQuestion_)] : nullptr;
}

void VcmSeries::Answer(const Marks& ticked) {
  if (!HasQuestionLeft()) {
    return;
  }
  ScoreAnswer(questions_[std::size_t(currentQuestion_)], ticked);
  ++currentQuestion_;
}

VcmSeries::Totals VcmSeries::Finish(Ticks now) {
  // Milliseconds to whole seconds, truncated: 47 999 ms is 47 s.
  totalSeconds_ = std::max(0, TickDiff(now, startTick_)) / 1000;
  Totals totals;
  // Questions not yet answered are summed too; their counters are still zero, so a series ended
  // early totals just the answers given.
  for (const question& q : questions_) {
    totals.errors += q.errors;
    totals.omissions += q.omissions;
  }
  totals.totalSeconds = totalSeconds_;
  return totals;
}

}  // namespace condora::vcm
