#include "console/report/ReportContent.h"

#include <QStringList>

#include "console/report/OnsetTiming.h"
#include "results/CandidateResults.h"
#include "results/Verdicts.h"

namespace condora::report {

namespace {

QString When(const TakenOn& taken, const QLocale& locale) {
  if (!taken.at.isValid()) {
    return QString();
  }
  const QDateTime local = taken.at.toLocalTime();
  return QStringLiteral("%1 à %2").arg(locale.toString(local.date(), QLocale::ShortFormat),
                                       locale.toString(local.time(), QStringLiteral("HH:mm")));
}

QString Categories(const CandidateInfo& c) {
  if (c.lightVehicles && c.heavyVehicles) {
    return QStringLiteral("véhicules légers et lourds");
  }
  if (c.heavyVehicles) {
    return QStringLiteral("véhicules lourds");
  }
  if (c.lightVehicles) {
    return QStringLiteral("véhicules légers");
  }
  return QStringLiteral("non précisées");
}

void Taken(TestSection& section, const TakenOn& taken, const QLocale& locale) {
  section.taken = true;
  section.takenAt = When(taken, locale);
  section.station = taken.station;
  for (const QString& caution : taken.cautions) {
    section.notes.push_back(caution);
  }
}

// The verdict the results window shows for this test, or why it shows none.
void Verdict(TestSection& section, const std::optional<QString>& verdict, int level,
             const QString& noVerdict) {
  if (verdict) {
    section.verdict = *verdict;
    section.stationVerdict = true;
    section.level = LevelName(level);
  } else {
    section.verdict = noVerdict;
  }
}

// "1 omission", "2 omissions", "0 omission".
QString Count(int n, const QString& one, const QString& many) {
  return QStringLiteral("%1 %2").arg(n).arg(n > 1 ? many : one);
}

}  // namespace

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

ReportContent BuildReport(const SessionData& s, const QLocale& locale) {
  ReportContent r;
  r.title = QStringLiteral("Bilan des épreuves psychomotrices");
  r.centreName =
      s.centre.name.trimmed().isEmpty()
          ? QStringLiteral("Centre d’examen (nom à donner dans les réglages de la console)")
          : s.centre.name;
  r.centreAddress = s.centre.address;
  const CandidateInfo& c = s.candidate;
  r.candidate = {
      {QStringLiteral("Nom"), c.surname},
      {QStringLiteral("Prénom"), c.firstName},
      {QStringLiteral("Date de naissance"),
       c.birthDate.isValid() ? locale.toString(c.birthDate, QLocale::ShortFormat) : QString()},
      {QStringLiteral("N° de dossier"), c.fileNumber},
      {QStringLiteral("Catégories visées"), Categories(c)},
  };
  r.examiner = s.examiner;
  r.session = QStringLiteral("Séance n° %1").arg(s.id);
  if (s.openedAt.isValid()) {
    r.session += QStringLiteral(" du %1").arg(
        locale.toString(s.openedAt.toLocalTime().date(), QLocale::ShortFormat));
  }

  // The verdicts exactly as the station's results window gives them for these
  // scores. A VCM result in the console counts as taken.
  CandidateResults results;
  if (s.lahy) {
    results.DepositLahy(static_cast<int>(s.lahy->totalTime), s.lahy->errors);
  }
  if (s.voiture) {
    results.DepositVoiture(s.voiture->exits, s.voiture->exitTime);
  }
  if (s.chronoscope) {
    results.DepositChronoscope(s.chronoscope->mean, s.chronoscope->errors);
  }
  if (s.vcm) {
    results.DepositVcm(s.vcm->errors);
  }
  ResultsInterpreter interpreter;
  const ResultsInterpreter::Update update = interpreter.Recompute(results, s.vcm.has_value());

  const QString notTaken = QStringLiteral("Test non passé.");
  const auto number = [&](double value, int decimals) {
    return locale.toString(value, 'f', decimals);
  };

  TestSection& chrono = r.tests[kChronoscopeSection];
  chrono.title = QStringLiteral("Chronoscope (temps de réaction)");
  chrono.verdict = notTaken;
  if (const auto& run = s.chronoscope) {
    Taken(chrono, run->taken, locale);
    chrono.scores = {
        {QStringLiteral("Temps de réaction moyen"), QStringLiteral("%1 ms").arg(run->mean)},
        {QStringLiteral("Erreurs"),
         QStringLiteral("%1 (%2, %3)")
             .arg(run->errors)
             .arg(Count(run->additions, QStringLiteral("mauvaise touche"),
                        QStringLiteral("mauvaises touches")),
                  Count(run->missed, QStringLiteral("omission"), QStringLiteral("omissions")))},
        {QStringLiteral("Écart type"), QStringLiteral("%1 ms").arg(number(run->deviation, 1))},
    };
    Verdict(chrono, update.chronoscope, interpreter.ChronoscopeLevel,
            QStringLiteral("Pas de verdict : le poste n’en donne pas sans réponse ni erreur."));
    const TimingNote timing = CheckOnsets(run->progress);
    chrono.notes.push_back(timing.Text());
    chrono.warning = timing.warn();
  }

  TestSection& vcm = r.tests[kVcmSection];
  vcm.title = QStringLiteral("VCM (perception visuelle)");
  vcm.verdict = notTaken;
  if (const auto& run = s.vcm) {
    Taken(vcm, run->taken, locale);
    vcm.scores = {
        {QStringLiteral("Erreurs"),
         QStringLiteral("%1 (dont %2, comptées deux fois)")
             .arg(run->errors)
             .arg(Count(run->omissions, QStringLiteral("omission"), QStringLiteral("omissions")))},
        {QStringLiteral("Durée"), QStringLiteral("%1 s").arg(run->seconds)},
    };
    Verdict(vcm, update.vcm, interpreter.VCMLevel, QString());
  }

  TestSection& voiture = r.tests[kVoitureSection];
  voiture.title = QStringLiteral("Voiture (coordination des deux mains)");
  voiture.verdict = notTaken;
  if (const auto& run = s.voiture) {
    Taken(voiture, run->taken, locale);
    voiture.scores = {
        {QStringLiteral("Sorties de route"), QString::number(run->exits)},
        {QStringLiteral("Temps hors route moyen par sortie"),
         QStringLiteral("%1 ms").arg(run->exitTime)},
    };
    Verdict(voiture, update.voiture, interpreter.VoitureLevel,
            QStringLiteral("Pas de verdict : le poste n’en donne pas pour un passage sans sortie "
                           "de route."));
  }

  TestSection& lahy = r.tests[kLahySection];
  lahy.title = QStringLiteral("Tourneur de Lahy (habileté manuelle)");
  lahy.verdict = notTaken;
  if (const auto& run = s.lahy) {
    Taken(lahy, run->taken, locale);
    lahy.scores = {
        {QStringLiteral("Temps total"), QStringLiteral("%1 u").arg(number(run->totalTime, 2))},
        {QStringLiteral("Erreurs"), QString::number(run->errors)},
        {QStringLiteral("Temps en erreur"),
         QStringLiteral("%1 u (%2 u par erreur)")
             .arg(number(run->errorTime, 2), number(run->meanErrorTime, 2))},
    };
    Verdict(lahy, update.lahy, interpreter.LahyLevel,
            QStringLiteral("Pas de verdict : le poste n’en donne pas pour un temps total nul."));
    r.unitsNote = QStringLiteral(
        "u : unité de temps du tourneur de Lahy, 0,1 par pas de 40 ms pendant lequel une touche "
        "est enfoncée.");
  }

  if (update.conclusion) {
    r.conclusion = *update.conclusion;
    r.stationConclusion = true;
  } else {
    QStringList missing;
    const int levels[] = {interpreter.ChronoscopeLevel, interpreter.VCMLevel,
                          interpreter.VoitureLevel, interpreter.LahyLevel};
    const QString names[] = {QStringLiteral("chronoscope"), QStringLiteral("VCM"),
                             QStringLiteral("voiture"), QStringLiteral("Lahy")};
    for (int i = 0; i < 4; ++i) {
      if (levels[i] == kNoLevel) {
        missing << names[i];
      }
    }
    r.conclusion = QStringLiteral(
                       "Pas de conclusion : elle demande un niveau pour chacun des quatre tests "
                       "(sans niveau : %1).")
                       .arg(missing.join(QStringLiteral(", ")));
  }
  r.disclaimer = kConclusionDisclaimer;
  r.remarksLabel = QStringLiteral("Observations de l’examinateur");
  r.remarks = s.remarks;
  r.signature = QStringLiteral("Signature de l’examinateur");
  return r;
}

}  // namespace condora::report
