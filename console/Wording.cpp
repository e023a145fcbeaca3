// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/Wording.h"

#include <algorithm>

#include "results/Verdicts.h"

namespace condora::console {

// Builds the French wording for dates, figures, levels, run states, station names and test
// results, plus two longer notes. The functions keep no state beyond one shared locale, and each
// returns a new string. Dates, plain figures and link figures take their separators from
// FrenchLocale, while LahyTimeText uses the locale its caller passes. Input with nothing to say,
// such as an invalid date or an unknown level, gives an empty string.
QString HowToShareKeyText(const QString& keyFile, const QString& fingerprint) {
  return QStringLiteral(
             "Nouvelle clé de la liaison écrite dans %1 (empreinte %2), lisible par son seul "
             "propriétaire.\n"
             "Copiez ce fichier sur chaque poste du centre (clé USB, partage administrateur), "
             "réservé au compte qui lance le poste, puis démarrez le poste avec\n"
             "  condora --examiner-link --examiner-key FICHIER\n"
             "ou choisissez le fichier dans les réglages du poste (code administrateur). La "
             "console l’utilise par --examiner-key ou ses Réglages. Sur chaque poste, "
             "l’empreinte affichée doit être %2. Ne montrez ni n’envoyez jamais son contenu.")
      .arg(keyFile, fingerprint);
}

const QLocale& FrenchLocale() {
  // Built at the first call and kept until the program ends, so callers may hold the reference.
  static const QLocale locale(QLocale::French, QLocale::France);
  return locale;
}

QString DateText(const QDate& date) {
  return date.isValid() ? FrenchLocale().toString(date, QStringLiteral("dd/MM/yyyy")) : QString();
}

QString DateTimeText(const QDateTime& at) {
  if (!at.isValid()) {
    return QString();
  }
  // Day and hour must both come from the converted value: 23:30 UTC on the 14th is 00:30 on the
  // 15th in a zone one hour ahead.
  const QDateTime local = at.toLocalTime();
  return QStringLiteral("%1 à %2").arg(DateText(local.date()),
                                       local.time().toString(QStringLiteral("HH:mm")));
}

QString NumberText(double value, int decimals) {
  return FrenchLocale().toString(value, 'f', decimals);
}

QString LinkFigureText(const QByteArray& linkText) {
  // Only the separator is replaced; parsing to a number and back could lose trailing zeros.
  return QString::fromLatin1(linkText).replace(QLatin1Char('.'), FrenchLocale().decimalPoint());
}

QString SearchKey(const QString& text) {
  // Compatibility decomposition splits "é" into "e" and a combining accent, which the loop then
  // skips as a nonspacing mark.
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString key;
  key.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    if (c.category() == QChar::Mark_NonSpacing) {
      continue;
    }
    // These letters have no decomposition, and folding one character cannot yield two, so they are
    // spelled out: "Cœur" gives "coeur".
    switch (c.unicode()) {
      case 0x0152:  // Œ
      case 0x0153:
        key += QStringLiteral("oe");
        break;
      case 0x00C6:  // Æ
      case 0x00E6:
        key += QStringLiteral("ae");
        break;
      case 0x00DF:  // ß
        key += QStringLiteral("ss");
        break;
      default:
        key += c.toCaseFolded();
    }
  }
  return key;
}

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
  // The switch has no default, so a compiler can point out a state added without its text.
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
  // Each omission already weighs two in the score: 5 with 2 omissions leaves 1 wrong mark. The
  // floor at zero keeps a negative count out of the text.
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
  // Seconds come from the unrounded units: 61.30 × 0.4 = 24.52, written "24,5" in French.
  return QStringLiteral("%1 u (%2 s)")
      .arg(locale.toString(units, 'f', 2), locale.toString(units * kLahyUnitSeconds, 'f', 1));
}

QString LahyUnitNote() {
  return QStringLiteral(
      "u : unité de temps du tourneur de Lahy, 0,1 par pas de 40 ms pendant lequel une touche "
      "est enfoncée ; 1 u vaut donc 0,4 s de déplacement.");
}

}  // namespace condora::console
