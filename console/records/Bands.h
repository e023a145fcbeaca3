// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <array>

#include "console/derivation/Derivation.h"
#include "console/records/Records.h"

namespace condora::console {

// The age bands of the local norms, from the age in whole years on the date
// of the session. A candidate under 18 belongs to none.
enum class AgeBand { kNone = 0, k18To24 = 1, k25To44 = 2, k45To64 = 3, k65Up = 4 };
AgeBand AgeBandOf(const QDate& birth, const QDate& on);
QString AgeBandName(AgeBand band);    // "18–24 ans", ..., "65 ans et plus"
QByteArray AgeBandKey(AgeBand band);  // "18-24", ..., "65+"

// The licence groups: a candidate for heavy vehicles (alone or with light
// ones) is judged by the heavy group, as the heavy thresholds are the
// stricter.
enum class LicenceGroup { kLight = 1, kHeavy = 2 };
LicenceGroup LicenceGroupOf(Categories categories);
QString LicenceGroupName(LicenceGroup group);    // "véhicules légers", "véhicules lourds"
QByteArray LicenceGroupKey(LicenceGroup group);  // "leger", "lourd"

// Each score the station deposits; for every one a higher figure is a worse
// result.
enum class NormScore {
  kChronoscopeMean,
  kChronoscopeErrors,
  kVcmErrors,
  kCoordinationExits,
  kCoordinationExitTime,
  kLahyTime,
  kLahyErrors,
};
inline constexpr std::array<NormScore, 7> kAllNormScores{
    NormScore::kChronoscopeMean,   NormScore::kChronoscopeErrors,    NormScore::kVcmErrors,
    NormScore::kCoordinationExits, NormScore::kCoordinationExitTime, NormScore::kLahyTime,
    NormScore::kLahyErrors};
TestId TestOfScore(NormScore score);
// Whether the score is the deposit's first figure (else its second).
bool IsFirstScore(NormScore score);
QString NormScoreName(NormScore score);    // "Temps de réaction moyen (ms)", ...
QByteArray NormScoreKey(NormScore score);  // "chronoscope_moyenne", ...

}  // namespace condora::console
