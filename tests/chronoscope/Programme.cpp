// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/chronoscope/Programme.h"

#include <algorithm>
#include <limits>

namespace condora {

namespace {

// Works in 64 bits and narrows only at the end, so a number too large for 32 bits saturates
// instead of wrapping.
std::int32_t LeadingInteger(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) {
    ++i;
  }
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  std::int64_t value = 0;
  // One above the 32-bit maximum, so that -2147483648 can still be reached once the sign is
  // applied. Capping after each digit keeps the product far inside 64 bits however many digits
  // follow: 99999999999 stops at 2147483648, which the final clamp makes 2147483647.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = std::min(kLimit, value * 10 + (text[i].unicode() - u'0'));
  }
  if (negative) {
    value = -value;
  }
  return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

action ParseProgrammeLine(const QString& line) {
  action step;
  const qsizetype p1 = line.indexOf(u';');
  if (p1 < 0) {
    step.delay = LeadingInteger(line);
    return step;
  }
  step.delay = LeadingInteger(line.left(p1));
  // Only the first two separators split the line; a later one stays in the limb, so
  // "1;voyant;Main;x" gives "Main;x".
  const qsizetype p2 = line.indexOf(u';', p1 + 1);
  if (p2 < 0) {
    step.stimulus = line.mid(p1 + 1);
    return step;
  }
  step.stimulus = line.mid(p1 + 1, p2 - p1 - 1);
  step.limb = line.mid(p2 + 1);
  return step;
}

const std::vector<QString>& Programme::BuiltInLines() {
  static const std::vector<QString> lines = {
      QStringLiteral("300;Voyant;Main"), QStringLiteral("300;Voyant;Main"),
      QStringLiteral("400;Voyant;Main"), QStringLiteral("400;Son;Pied"),
      QStringLiteral("300;Son;Pied"),    QStringLiteral("500;Voyant;Main"),
      QStringLiteral("300;Son;Pied"),    QStringLiteral("500;Voyant;Main"),
      QStringLiteral("400;Son;Pied"),    QStringLiteral("300;Son;Pied"),
      QStringLiteral("400;Son;Pied"),    QStringLiteral("400;Voyant;Main"),
      QStringLiteral("300;Voyant;Main"), QStringLiteral("400;Son;Pied"),
      QStringLiteral("300;Voyant;Main"), QStringLiteral("400;Son;Pied"),
      QStringLiteral("300;Voyant;Main"),
  };
  return lines;
}

void Programme::LoadProgramme() {
  const std::vector<QString>& lines = BuiltInLines();
  // The copy below writes only as many slots as there are lines, so text in the others has to be
  // cleared first. It has no bounds check: the built-in lines must not outnumber kLineSlots.
  programmeLines.fill(QString());
  std::copy(lines.begin(), lines.end(), programmeLines.begin());
  stepCount = int(lines.size());
  steps.assign(std::size_t(stepCount), action{});
  for (int k = 0; k < stepCount; ++k) {
    steps[std::size_t(k)] = ParseProgrammeLine(programmeLines[std::size_t(k)]);
  }
  currentStep = 0;
}

void Programme::GoToFirst() { ClampCurrentStep(0); }
void Programme::GoToPrevious() { ClampCurrentStep(currentStep - 1); }
void Programme::GoToNext() { ClampCurrentStep(currentStep + 1); }

void Programme::ClampCurrentStep(int wanted) {
  // The lower bound is applied last: with no steps the upper one is -1, and the outer max still
  // gives 0.
  currentStep = std::max(0, std::min(wanted, stepCount - 1));
}

}  // namespace condora
