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

// Starts a test's section: its title, "not taken" until its run says more;
// the run, or null.
template <typename Run>
const Run* Begin(TestSection& section, const QString& title, const std::optional<Run>& run,
                 const QLocale& locale) {
  section.title = title;
  section.verdict = QStringLiteral("Test non passé.");
  if (!run) {
    return nullptr;
  }
  Taken(section, run->taken, locale);
  return &*run;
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

  // The verdicts exactly as the station's results window gives them, replayed
  // over the session's runs in order: a later run whose zero scores close a
  // test's gate leaves the earlier verdict on show. A VCM result in the
  // console counts as taken.
  std::vector<Deposit> deposits = s.deposits;
  if (deposits.empty()) {
    if (s.lahy) {
      deposits.push_back({Deposit::kLahy, static_cast<int>(s.lahy->totalTime), s.lahy->errors});
    }
    if (s.voiture) {
      deposits.push_back({Deposit::kVoiture, s.voiture->exits, s.voiture->exitTime});
    }
    if (s.chronoscope) {
      deposits.push_back({Deposit::kChronoscope, s.chronoscope->mean, s.chronoscope->errors});
    }
    if (s.vcm) {
      deposits.push_back({Deposit::kVcm, s.vcm->errors, 0});
    }
  }
  CandidateResults results;
  bool vcmTaken = false;
  ResultsInterpreter interpreter;
  ResultsInterpreter::Update update;
  for (const Deposit& d : deposits) {
    switch (d.test) {
      case Deposit::kLahy:
        results.DepositLahy(d.first, d.second);
        break;
      case Deposit::kVoiture:
        results.DepositVoiture(d.first, d.second);
        break;
      case Deposit::kChronoscope:
        results.DepositChronoscope(d.first, d.second);
        break;
      case Deposit::kVcm:
        results.DepositVcm(d.first);
        vcmTaken = true;
        break;
    }
    const ResultsInterpreter::Update u = interpreter.Recompute(results, vcmTaken);
    for (auto [into, from] :
         {std::pair{&update.lahy, &u.lahy}, std::pair{&update.voiture, &u.voiture},
          std::pair{&update.chronoscope, &u.chronoscope}, std::pair{&update.vcm, &u.vcm},
          std::pair{&update.conclusion, &u.conclusion}}) {
      if (*from) {
        *into = *from;
      }
    }
  }
  // The last run's own scores closed its gate, while an earlier one's verdict
  // stays on show.
  const QString earlier = QStringLiteral(
      "Verdict d’un passage précédent de la séance : le poste le garde quand un passage a des "
      "scores nuls.");
  const auto gateClosed = [&](Deposit::Test test) {
    switch (test) {
      case Deposit::kLahy:
        return results.LahyTime() <= 0;
      case Deposit::kVoiture:
        return !results.VoitureTaken();
      case Deposit::kChronoscope:
        return results.ChronoscopeMean() <= 0 && results.ChronoscopeErrors() <= 0;
      case Deposit::kVcm:
        return false;
    }
    return false;
  };

  const auto number = [&](double value, int decimals) {
    return locale.toString(value, 'f', decimals);
  };

  TestSection& chrono = r.tests[kChronoscopeSection];
  if (const ChronoscopeRun* run =
          Begin(chrono, QStringLiteral("Chronoscope (temps de réaction)"), s.chronoscope, locale)) {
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
    if (chrono.stationVerdict && gateClosed(Deposit::kChronoscope)) {
      chrono.notes.push_back(earlier);
    }
    const TimingNote timing = CheckOnsets(run->progress);
    chrono.notes.push_back(timing.Text());
    chrono.warning = timing.warn();
  }

  TestSection& vcm = r.tests[kVcmSection];
  if (const VcmRun* run = Begin(vcm, QStringLiteral("VCM (perception visuelle)"), s.vcm, locale)) {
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
  if (const VoitureRun* run = Begin(
          voiture, QStringLiteral("Voiture (coordination des deux mains)"), s.voiture, locale)) {
    voiture.scores = {
        {QStringLiteral("Sorties de route"), QString::number(run->exits)},
        {QStringLiteral("Temps hors route moyen par sortie"),
         QStringLiteral("%1 ms").arg(run->exitTime)},
    };
    Verdict(voiture, update.voiture, interpreter.VoitureLevel,
            QStringLiteral("Pas de verdict : le poste n’en donne pas pour un passage sans sortie "
                           "de route."));
    if (voiture.stationVerdict && gateClosed(Deposit::kVoiture)) {
      voiture.notes.push_back(earlier);
    }
  }

  TestSection& lahy = r.tests[kLahySection];
  if (const LahyRun* run =
          Begin(lahy, QStringLiteral("Tourneur de Lahy (habileté manuelle)"), s.lahy, locale)) {
    lahy.scores = {
        {QStringLiteral("Temps total"), QStringLiteral("%1 u").arg(number(run->totalTime, 2))},
        {QStringLiteral("Erreurs"), QString::number(run->errors)},
        {QStringLiteral("Temps en erreur"),
         QStringLiteral("%1 u (%2 u par erreur)")
             .arg(number(run->errorTime, 2), number(run->meanErrorTime, 2))},
    };
    Verdict(lahy, update.lahy, interpreter.LahyLevel,
            QStringLiteral("Pas de verdict : le poste n’en donne pas pour un temps total nul."));
    if (lahy.stationVerdict && gateClosed(Deposit::kLahy)) {
      lahy.notes.push_back(earlier);
    }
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
  if (s.notes) {
    for (std::size_t i = 0; i < r.tests.size(); ++i) {
      const TestNotes& n = (*s.notes)[i];
      TestSection& t = r.tests[i];
      // A flag belongs to a run whose verdict is printed; the ranks and the
      // history too.
      if (t.taken) {
        t.flags = n.flags;
        t.ranks = n.ranks;
        t.history = n.history;
      }
    }
  }
  return r;
}

}  // namespace condora::report
