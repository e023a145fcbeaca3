// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/Wording.h"

#include <algorithm>

#include "results/Verdicts.h"

namespace condora::console {

QString LevelName(int level) {
  switch (level) {
    case kWeak:
      return QStringLiteral("faible");
    case kCorrect:
      return QStringLiteral("correct");
    case kHigh:
      return QStringLiteral("élevé");
    default:
      return QString();
  }
}

QString RunStateText(RunState state, bool retained) {
  switch (state) {
    case RunState::kRunning:
      return QStringLiteral("en cours, non noté");
    case RunState::kComplete:
      return retained ? QString() : QStringLiteral("terminé, remplacé par un passage suivant");
    case RunState::kAbandoned:
      return QStringLiteral("arrêté avant la fin, non noté");
    case RunState::kTrialEnded:
      return QStringLiteral("essai, non noté");
    case RunState::kInterrupted:
      return QStringLiteral(
          "interrompu : poste déconnecté ou séance close pendant le test, non noté");
  }
  return QString();
}

QString StationLabel(const QString& stationName) {
  QString name = stationName.trimmed();
  if (name.startsWith(QStringLiteral("poste"), Qt::CaseInsensitive)) {
    return name;
  }
  return QStringLiteral("Poste ") + name;
}

QString VcmErrorsText(int score, int omissions) {
  if (omissions <= 0) {
    return QString::number(score);
  }
  const int wrong = std::max(0, score - 2 * omissions);
  return QStringLiteral("%1 (%2 %3, %4 %5)")
      .arg(score)
      .arg(wrong)
      .arg(wrong > 1 ? QStringLiteral("marques fausses") : QStringLiteral("marque fausse"))
      .arg(omissions)
      .arg(omissions > 1 ? QStringLiteral("omissions comptées double")
                         : QStringLiteral("omission comptée double"));
}

QString LahyTimeText(double units, const QLocale& locale) {
  return QStringLiteral("%1 u (%2 s)")
      .arg(locale.toString(units, 'f', 2), locale.toString(units * kLahyUnitSeconds, 'f', 1));
}

QString LahyUnitNote() {
  return QStringLiteral(
      "u : unité de temps du tourneur de Lahy, 0,1 par pas de 40 ms pendant lequel une touche "
      "est enfoncée ; 1 u vaut donc 0,4 s de déplacement.");
}

}  // namespace condora::console
