// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "link/Messages.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace condora {

// Builds each message as one QByteArray: a keyword followed by fields that end in semicolons, or a
// fixed text alone. Fractional values pass through FixedTwo and whole ones through Int, so neither
// depends on the locale. The functions keep no state and send nothing.
QByteArray FixedTwo(double value) {
  // std::to_chars never looks at the locale, unlike printf, which follows the
  // C locale that Qt sets from the system (a comma on a French desktop).
  char buffer[64];
  // An infinity or NaN would come out as a word such as "inf" instead of digits, so it is written
  // as 0.00.
  if (!std::isfinite(value)) {
    value = 0.0;
  }
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  // 64 characters hold at most 61 integer digits with the point and two decimals: 1e100 does not
  // fit and becomes 0.00.
  if (result.ec != std::errc()) {
    return QByteArrayLiteral("0.00");
  }
  // to_chars writes no terminating null, so the length comes from result.ptr.
  return QByteArray(buffer, int(result.ptr - buffer));
}

namespace {

// An int joined to a QByteArray with + would convert to a single char: 65 would append "A".
QByteArray Int(int value) { return QByteArray::number(value); }

}  // namespace

QByteArray VoitureMessage(double meanCar1, double meanCar2, double meanBoth, int exitsCar1,
                          int exitsCar2, int exitsBoth) {
  return "voiture;" + FixedTwo(meanCar1) + ';' + FixedTwo(meanCar2) + ';' + FixedTwo(meanBoth) +
         ';' + Int(exitsCar1) + ';' + Int(exitsCar2) + ';' + Int(exitsBoth) + ';';
}

QByteArray VtrFinMessage() { return QByteArrayLiteral("vtrfin"); }

QByteArray ChronoNextMessage(int step, int stepCount, const QString& nextStimulus) {
  // nextStimulus goes in unescaped: a semicolon in it would add a field.
  return "chrononext;" + Int(step) + '/' + Int(stepCount) + ';' + nextStimulus.toLatin1() + ';';
}

QByteArray ChronoscopeStatsMessage(int mode, double mean, double deviation, int additions,
                                   int missed, int total) {
  return "chronoscope" + Int(mode) + ';' + FixedTwo(mean) + ';' + FixedTwo(deviation) + ';' +
         Int(additions) + ';' + Int(missed) + ';' + Int(total) + ';';
}

QByteArray FinishChronoMessage() { return QByteArrayLiteral("finishchrono1"); }

QByteArray VcmMessage(int errors, int omissions, int totalSeconds) {
  return "vcm;" + Int(errors) + ';' + Int(omissions) + ';' + Int(totalSeconds) + ';';
}

QByteArray LahyMessage(int errors, double errorTime, double meanErrorTime, double totalTime) {
  return "lahy;" + Int(errors) + ';' + FixedTwo(errorTime) + ';' + FixedTwo(meanErrorTime) + ';' +
         FixedTwo(totalTime) + ';';
}

QByteArray LahFinMessage() { return QByteArrayLiteral("lahfin;"); }

QByteArray NoSoundMessage() { return QByteArrayLiteral("sansson;"); }

QByteArray LinkTestMessage() { return QByteArrayLiteral("Ha que"); }

}  // namespace condora
