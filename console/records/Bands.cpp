// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/Bands.h"

namespace condora::console {

// An invalid date on either side gives kNone, the same band as an age under 18, so a caller that
// must tell the two apart has to check the dates first.
AgeBand AgeBandOf(const QDate& birth, const QDate& on) {
  if (!birth.isValid() || !on.isValid()) {
    return AgeBand::kNone;
  }
  int age = on.year() - birth.year();
  // Month and day are packed into one number that sorts in calendar order. Born on 4 March (304),
  // with a session on 3 March (303), the birthday is still to come and the year just subtracted is
  // taken back.
  if (on.month() * 100 + on.day() < birth.month() * 100 + birth.day()) {
    --age;
  }
  // The bounds are tried in rising order and each one excludes its own age: 24 is still k18To24,
  // 25 is already k25To44.
  if (age < 18) return AgeBand::kNone;
  if (age < 25) return AgeBand::k18To24;
  if (age < 45) return AgeBand::k25To44;
  if (age < 65) return AgeBand::k45To64;
  return AgeBand::k65Up;
}

// kNone leaves the switch and takes the last return, so a missing birth date is also worded as
// under 18.
QString AgeBandName(AgeBand band) {
  switch (band) {
    case AgeBand::k18To24:
      return QStringLiteral("18–24 ans");
    case AgeBand::k25To44:
      return QStringLiteral("25–44 ans");
    case AgeBand::k45To64:
      return QStringLiteral("45–64 ans");
    case AgeBand::k65Up:
      return QStringLiteral("65 ans et plus");
    case AgeBand::kNone:
      break;
  }
  return QStringLiteral("moins de 18 ans");
}

// Plain ASCII keys, kept apart from the displayed names, which use an en dash and may be reworded
// without touching the keys.
QByteArray AgeBandKey(AgeBand band) {
  switch (band) {
    case AgeBand::k18To24:
      return "18-24";
    case AgeBand::k25To44:
      return "25-44";
    case AgeBand::k45To64:
      return "45-64";
    case AgeBand::k65Up:
      return "65+";
    case AgeBand::kNone:
      break;
  }
  return "-18";
}

// Only exactly kLight gives the light group; every other value, kBoth among them, falls to the
// heavy one.
LicenceGroup LicenceGroupOf(Categories categories) {
  return categories == Categories::kLight ? LicenceGroup::kLight : LicenceGroup::kHeavy;
}

QString LicenceGroupName(LicenceGroup group) {
  return group == LicenceGroup::kLight ? QStringLiteral("véhicules légers")
                                       : QStringLiteral("véhicules lourds");
}

QByteArray LicenceGroupKey(LicenceGroup group) {
  return group == LicenceGroup::kLight ? "leger" : "lourd";
}

// Both Lahy scores leave the switch and share the last return.
TestId TestOfScore(NormScore score) {
  switch (score) {
    case NormScore::kChronoscopeMean:
    case NormScore::kChronoscopeErrors:
      return TestId::kChronoscope;
    case NormScore::kVcmErrors:
      return TestId::kVcm;
    case NormScore::kCoordinationExits:
    case NormScore::kCoordinationExitTime:
      return TestId::kCoordination;
    case NormScore::kLahyTime:
    case NormScore::kLahyErrors:
      break;
  }
  return TestId::kLahy;
}

// One score of each test is listed here. A score added to the enum counts as a second figure until
// it is named in this test.
bool IsFirstScore(NormScore score) {
  return score == NormScore::kChronoscopeMean || score == NormScore::kVcmErrors ||
         score == NormScore::kCoordinationExits || score == NormScore::kLahyTime;
}

QString NormScoreName(NormScore score) {
  switch (score) {
    case NormScore::kChronoscopeMean:
      return QStringLiteral("Temps de réaction moyen");
    case NormScore::kChronoscopeErrors:
      return QStringLiteral("Erreurs du chronoscope");
    case NormScore::kVcmErrors:
      return QStringLiteral("Erreurs VCM");
    case NormScore::kCoordinationExits:
      return QStringLiteral("Sorties de route");
    case NormScore::kCoordinationExitTime:
      return QStringLiteral("Temps hors route par sortie");
    case NormScore::kLahyTime:
      return QStringLiteral("Temps total Lahy");
    case NormScore::kLahyErrors:
      break;
  }
  return QStringLiteral("Erreurs Lahy");
}

QByteArray NormScoreKey(NormScore score) {
  switch (score) {
    case NormScore::kChronoscopeMean:
      return "chronoscope_moyenne_ms";
    case NormScore::kChronoscopeErrors:
      return "chronoscope_erreurs";
    case NormScore::kVcmErrors:
      return "vcm_erreurs";
    case NormScore::kCoordinationExits:
      return "coordination_sorties";
    case NormScore::kCoordinationExitTime:
      return "coordination_ms_par_sortie";
    case NormScore::kLahyTime:
      return "lahy_temps";
    case NormScore::kLahyErrors:
      break;
  }
  return "lahy_erreurs";
}

}  // namespace condora::console
