// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/ReportContent.h"

#include <QStringList>

#include "console/Wording.h"
#include "console/norms/Validity.h"
#include "console/report/OnsetTiming.h"
#include "results/CandidateResults.h"
#include "results/Verdicts.h"

namespace condora::report {

namespace {

using console::kNotTaken;
using console::LevelName;

// Turns a session's data into the texts of its report, ready to be laid out. BuildReport fills the
// heading, then replays the session's deposits through the station's own interpreter to get the
// verdicts it would show. The four section functions write their scores, verdicts and notes
// through one TestWriter, which refers to that replay and to the locale. The conclusion comes from
// the same replay. Notes runs after the sections because it relies on the taken mark they set.
QString When(const QDateTime& at) { return console::DateTimeText(at); }

// A run is listed by when it began, in the report as in the session view.
QString Began(const TakenOn& taken) {
  // Falls back on the other time when no start is known; with neither valid the text is empty, and
  // OtherRun then leaves out its comma too.
  const QDateTime at = taken.startedAt.isValid() ? taken.startedAt : taken.at;
  return at.isValid() ? QStringLiteral("commencé le ") + When(at) : QString();
}
QString Categories(const CandidateInfo& c) {
  // Both flags are tested first, since either of the single tests below would also accept a
  // candidate for both categories.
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

// "1 omission", "2 omissions", "0 omission".
QString Count(int n, const QString& one, const QString& many) {
  // French keeps the singular for 0 as well as 1, hence n > 1 and not n != 1.
  return QStringLiteral("%1 %2").arg(n).arg(n > 1 ? many : one);
}

// The verdicts exactly as the station's results window gives them, replayed
// over the session's completed runs in order: a later run whose zero scores
// close a test's gate leaves the earlier verdict on show.
struct Replay {
  CandidateResults results;
  ResultsInterpreter interpreter;
  // Holds the last verdict given for each test over all the deposits, whereas results and
  // interpreter are left as the last deposit made them. GateClosed depends on that difference.
  ResultsInterpreter::Update update;

  // The last run's own scores closed its gate, while an earlier one's verdict
  // stays on show.
  bool GateClosed(Deposit::Test test) const {
    switch (test) {
      case Deposit::kLahy:
        return results.LahyTime() <= 0;
      case Deposit::kVoiture:
        return !results.VoitureTaken();
      case Deposit::kChronoscope:
        // Both must be nil: a run without a mean but with errors still has its gate open.
        return results.ChronoscopeMean() <= 0 && results.ChronoscopeErrors() <= 0;
      case Deposit::kVcm:
        // No score closes the VCM's gate, so its verdict never gets the note about an earlier run.
        return false;
    }
    return false;
  }
};

// The deposits to replay: the session's own, or the retained runs' alone for
// a session made by hand. A VCM result in the console counts as taken.
std::vector<Deposit> DepositsOf(const SessionData& s) {
  // Recorded deposits are used alone and never mixed with the retained runs, which would otherwise
  // be counted twice.
  if (!s.deposits.empty()) {
    return s.deposits;
  }
  std::vector<Deposit> deposits;
  if (s.lahy) {
    deposits.push_back({Deposit::kLahy, static_cast<int>(s.lahy->totalTime), s.lahy->errors});
  }
  if (s.voiture) {
    // The count comes first and the time second here, the reverse of Lahy and the chronoscope.
    // ReplayVerdicts hands the pair on as it stands, so the order must match what each Deposit
    // call takes.
    deposits.push_back({Deposit::kVoiture, s.voiture->exits, s.voiture->exitTime});
  }
  if (s.chronoscope) {
    deposits.push_back({Deposit::kChronoscope, s.chronoscope->mean, s.chronoscope->errors});
  }
  if (s.vcm) {
    deposits.push_back({Deposit::kVcm, s.vcm->errors, 0});
  }
  return deposits;
}

Replay ReplayVerdicts(const SessionData& s) {
  Replay replay;
  // Once a VCM deposit is met this stays true for the rest of the replay, so later deposits of
  // other tests are still interpreted with the VCM as taken.
  bool vcmTaken = false;
  for (const Deposit& d : DepositsOf(s)) {
    switch (d.test) {
      case Deposit::kLahy:
        replay.results.DepositLahy(d.first, d.second);
        break;
      case Deposit::kVoiture:
        replay.results.DepositVoiture(d.first, d.second);
        break;
      case Deposit::kChronoscope:
        replay.results.DepositChronoscope(d.first, d.second);
        break;
      case Deposit::kVcm:
        replay.results.DepositVcm(d.first);
        vcmTaken = true;
        break;
    }
    // The interpreter runs after each deposit and not once at the end, because a verdict given
    // midway and absent later would otherwise be lost.
    const ResultsInterpreter::Update u = replay.interpreter.Recompute(replay.results, vcmTaken);
    ResultsInterpreter::Update& into = replay.update;
    for (auto [to, from] :
         {std::pair{&into.lahy, &u.lahy}, std::pair{&into.voiture, &u.voiture},
          std::pair{&into.chronoscope, &u.chronoscope}, std::pair{&into.vcm, &u.vcm},
          std::pair{&into.conclusion, &u.conclusion}}) {
      // An absent text leaves the earlier one in place. If the first deposit yields a chronoscope
      // verdict and the second yields none, the first stays in the result.
      if (*from) {
        *to = *from;
      }
    }
  }
  return replay;
}

// Writes one test's figures: the section's score lines of its retained run,
// and the one-line summary of any other run.
class TestWriter {
 public:
  // Both arguments are kept by reference and must outlive the writer, as the locals of BuildReport
  // do.
  TestWriter(const QLocale& locale, const Replay& replay) : locale_(locale), replay_(replay) {}

  QString Number(double value, int decimals) const {
    return locale_.toString(value, 'f', decimals);
  }

  // Starts a section: its title, "not taken" until its run says more.
  void Begin(TestSection& section, const QString& title) const {
    section.title = title;
    section.verdict = kNotTaken;
  }

  // Called once a section has its retained run. It sets the mark that Notes tests later, and puts
  // the run's cautions ahead of the notes the section adds itself.
  void Taken(TestSection& section, const TakenOn& taken) const {
    section.taken = true;
    section.takenAt = Began(taken);
    section.station = taken.station;
    for (const QString& caution : taken.cautions) {
      section.notes.push_back(caution);
    }
    if (!taken.start.isEmpty()) {
      section.notes.push_back(
          QStringLiteral("Passage n° %1 : %2.").arg(taken.number).arg(taken.start));
    }
  }

  // The verdict the results window shows for this test, or why it shows none.
  void Verdict(TestSection& section, const std::optional<QString>& verdict, int level,
               Deposit::Test test, const QString& noVerdict) const {
    // The verdict is the one kept over the whole replay, so it may come from an earlier run than
    // the one whose scores are printed. The gate test detects this and adds a note, without which
    // the verdict would seem to contradict the scores.
    if (verdict) {
      section.verdict = *verdict;
      section.stationVerdict = true;
      section.level = LevelName(level);
      if (replay_.GateClosed(test)) {
        section.notes.push_back(QStringLiteral(
            "Verdict d’un passage précédent de la séance : le poste le garde quand un passage a "
            "des scores nuls."));
      }
    } else {
      // Replaces the "not taken" text set by Begin, because the run exists. The section is not
      // marked as carrying a station verdict and its level is left unset.
      section.verdict = noVerdict;
    }
  }

  // "Passage n° 2, commencé le 21/12/2026 à 09:20, arrêté avant la fin, non noté : 312 ms,
  // 6 erreurs".
  QString OtherRun(const TakenOn& taken, const QString& figures) const {
    // A number of 0 or less means that the run has none, and the line then starts with the bare
    // word.
    QString line = taken.number > 0 ? QStringLiteral("Passage n° %1").arg(taken.number)
                                    : QStringLiteral("Passage");
    if (!taken.start.isEmpty()) {
      line += QStringLiteral(" (") + taken.start + u')';
    }
    const QString at = Began(taken);
    if (!at.isEmpty()) {
      line += QStringLiteral(", ") + at;
    }
    if (!taken.state.isEmpty()) {
      line += QStringLiteral(", ") + taken.state;
    }
    // Without figures the colon goes as well, so the line does not end on an empty part.
    return figures.isEmpty() ? line : line + QStringLiteral(" : ") + figures;
  }

  QString ChronoscopeFigures(const ChronoscopeRun& run) const {
    return QStringLiteral("%1 ms, %2")
        .arg(run.mean)
        .arg(Count(run.errors, QStringLiteral("erreur"), QStringLiteral("erreurs")));
  }
  QString VcmFigures(const VcmRun& run) const {
    return QStringLiteral("erreurs %1, %2 s")
        .arg(console::VcmErrorsText(run.errors, run.omissions))
        .arg(run.seconds);
  }
  // The time is a mean for each exit, not a total: 2 exits with a mean of 450 give "2 sorties, 450
  // ms par sortie".
  QString VoitureFigures(const VoitureRun& run) const {
    return QStringLiteral("%1, %2 ms par sortie")
        .arg(Count(run.exits, QStringLiteral("sortie"), QStringLiteral("sorties")))
        .arg(run.exitTime);
  }
  QString LahyFigures(const LahyRun& run) const {
    return QStringLiteral("temps total %1, %2")
        .arg(console::LahyTimeText(run.totalTime, locale_),
             Count(run.errors, QStringLiteral("erreur"), QStringLiteral("erreurs")));
  }

  const QLocale& locale() const { return locale_; }
  const Replay& replay() const { return replay_; }

 private:
  const QLocale& locale_;
  const Replay& replay_;
};

// How many steps of a chronoscope run never reached the console.
int NotReceived(const ChronoscopeRun& run) {
  int n = 0;
  for (const ChronoscopeStep& step : run.steps) {
    n += step.notReceived;
  }
  return n;
}

// The four sections follow the same order: title, other runs, then a return if no run was
// retained. The other runs come before that return so that they are listed even under a test shown
// as not taken.
void ChronoscopeSection(TestSection& t, const SessionData& s, const TestWriter& w) {
  w.Begin(t, QStringLiteral("Chronoscope (temps de réaction)"));
  for (const ChronoscopeRun& other : s.others.chronoscope) {
    t.otherRuns.push_back(w.OtherRun(other.taken, w.ChronoscopeFigures(other)));
  }
  if (!s.chronoscope) {
    return;
  }
  const ChronoscopeRun& run = *s.chronoscope;
  w.Taken(t, run.taken);
  // The total is printed as the run gives it, not added up here from its two parts. With 6 errors,
  // 4 wrong keys and 2 misses the cell reads "6 (4 mauvaises touches, 2 omissions)".
  t.scores = {
      {QStringLiteral("Temps de réaction moyen"), QStringLiteral("%1 ms").arg(run.mean)},
      {QStringLiteral("Erreurs"),
       QStringLiteral("%1 (%2, %3)")
           .arg(run.errors)
           .arg(Count(run.additions, QStringLiteral("mauvaise touche"),
                      QStringLiteral("mauvaises touches")),
                Count(run.missed, QStringLiteral("omission"), QStringLiteral("omissions")))},
      {QStringLiteral("Écart type"), QStringLiteral("%1 ms").arg(w.Number(run.deviation, 1))},
  };
  const Replay& r = w.replay();
  w.Verdict(t, r.update.chronoscope, r.interpreter.ChronoscopeLevel, Deposit::kChronoscope,
            QStringLiteral("Pas de verdict : le poste n’en donne pas sans réponse ni erreur."));
  if (const int missing = NotReceived(run); missing > 0) {
    t.notes.push_back(
        QStringLiteral("%1 non reçu(s) par la console (leurs messages ne lui sont pas "
                       "parvenus) : le détail par stimulus est incomplet, les scores sont ceux "
                       "du poste.")
            .arg(Count(missing, QStringLiteral("stimulus"), QStringLiteral("stimuli"))));
  }
  // The timing text is added whether or not the run is sound; the warning is raised when at least
  // one counted interval is beyond the tolerance.
  const TimingNote timing = CheckOnsets(run.progress);
  t.notes.push_back(timing.Text());
  t.warning = timing.warn();
}

void VcmSection(TestSection& t, const SessionData& s, const TestWriter& w) {
  w.Begin(t, QStringLiteral("VCM (perception visuelle)"));
  for (const VcmRun& other : s.others.vcm) {
    t.otherRuns.push_back(w.OtherRun(other.taken, w.VcmFigures(other)));
  }
  if (!s.vcm) {
    return;
  }
  w.Taken(t, s.vcm->taken);
  t.scores = {
      {QStringLiteral("Erreurs"), console::VcmErrorsText(s.vcm->errors, s.vcm->omissions)},
      {QStringLiteral("Durée"), QStringLiteral("%1 s").arg(s.vcm->seconds)},
  };
  const Replay& r = w.replay();
  // The text for a missing verdict is empty here, as no score gate can explain its absence.
  w.Verdict(t, r.update.vcm, r.interpreter.VCMLevel, Deposit::kVcm, QString());
}

// The run's length against the 50 s a scored run lasts.
void VoitureTiming(TestSection& t, const VoitureRun& run, const TestWriter& w) {
  // A run without a measured length gets a note but no warning: nothing shows that it was slow,
  // and nothing shows that it was not.
  if (!run.durationMs) {
    t.notes.push_back(
        QStringLiteral("Durée non vérifiée : le parcours n’a pas été lancé depuis cette console."));
    return;
  }
  const double seconds = *run.durationMs / 1000.0;
  const double runMs = double(console::kCoordinationRunMs);
  // The gap is relative to the expected length and has no sign. Against 50000 ms, a run of 51000
  // ms gives 0.02, printed as 2 % with one decimal. It serves the text alone;
  // CoordinationDurationOff makes the decision.
  const double offRatio = std::abs(*run.durationMs - runMs) / runMs;
  if (console::CoordinationDurationOff(*run.durationMs)) {
    t.warning = true;
    // The 50 s and the 1 % are written out in the sentences, so they must be changed by hand if
    // kCoordinationRunMs or the limit in CoordinationDurationOff changes.
    t.notes.push_back(
        QStringLiteral(
            "ATTENTION : le parcours a duré %1 s au lieu de 50 s (écart de %2 %, au-delà "
            "de 1 %) : le poste était ralenti, les scores sont douteux.")
            .arg(w.Number(seconds, 1), w.Number(offRatio * 100, 1)));
  } else {
    // Two decimals, because a small gap would vanish with one: 49.96 s would read as 50.0.
    t.notes.push_back(QStringLiteral("Durée vérifiée par la console : %1 s pour 50 s attendues.")
                          .arg(w.Number(seconds, 2)));
  }
}

void VoitureSection(TestSection& t, const SessionData& s, const TestWriter& w) {
  w.Begin(t, QStringLiteral("Coordination (deux mains)"));
  for (const VoitureRun& other : s.others.voiture) {
    t.otherRuns.push_back(w.OtherRun(other.taken, w.VoitureFigures(other)));
  }
  if (!s.voiture) {
    return;
  }
  const VoitureRun& run = *s.voiture;
  w.Taken(t, run.taken);
  t.scores = {
      {QStringLiteral("Sorties de route"), QString::number(run.exits)},
      {QStringLiteral("Temps hors route moyen par sortie"),
       QStringLiteral("%1 ms").arg(run.exitTime)},
  };
  const Replay& r = w.replay();
  w.Verdict(t, r.update.voiture, r.interpreter.VoitureLevel, Deposit::kVoiture,
            QStringLiteral("Pas de verdict : le poste n’en donne pas pour un passage sans sortie "
                           "de route."));
  VoitureTiming(t, run, w);
}

void LahySection(TestSection& t, const SessionData& s, const TestWriter& w) {
  w.Begin(t, QStringLiteral("Tourneur de Lahy (habileté manuelle)"));
  for (const LahyRun& other : s.others.lahy) {
    // A Lahy run that was not completed is listed without figures, unlike the other runs of the
    // three other tests.
    t.otherRuns.push_back(
        w.OtherRun(other.taken, other.taken.completed ? w.LahyFigures(other) : QString()));
  }
  if (!s.lahy) {
    return;
  }
  const LahyRun& run = *s.lahy;
  w.Taken(t, run.taken);
  t.scores = {
      {QStringLiteral("Temps total"), console::LahyTimeText(run.totalTime, w.locale())},
      {QStringLiteral("Erreurs"), QString::number(run.errors)},
      {QStringLiteral("Temps en erreur"),
       QStringLiteral("%1 (%2 par erreur)")
           .arg(console::LahyTimeText(run.errorTime, w.locale()),
                console::LahyTimeText(run.meanErrorTime, w.locale()))},
  };
  const Replay& r = w.replay();
  w.Verdict(t, r.update.lahy, r.interpreter.LahyLevel, Deposit::kLahy,
            QStringLiteral("Pas de verdict : le poste n’en donne pas pour un temps total nul."));
}

void Conclusion(ReportContent& r, const Replay& replay) {
  // This conclusion was kept over the whole replay like the verdicts, so one reached midway stays
  // even if the last deposit gave none.
  if (replay.update.conclusion) {
    r.conclusion = *replay.update.conclusion;
    r.stationConclusion = true;
    return;
  }
  QStringList missing;
  const ResultsInterpreter& i = replay.interpreter;
  // The two arrays go together by position and the loop counts to 4, so a change to one needs the
  // same change in the other. If the VCM and Lahy have no level, the sentence ends with "(sans
  // niveau : VCM, Lahy)".
  const int levels[] = {i.ChronoscopeLevel, i.VCMLevel, i.VoitureLevel, i.LahyLevel};
  const QString names[] = {QStringLiteral("chronoscope"), QStringLiteral("VCM"),
                           QStringLiteral("coordination"), QStringLiteral("Lahy")};
  for (int k = 0; k < 4; ++k) {
    if (levels[k] == kNoLevel) {
      missing << names[k];
    }
  }
  r.conclusion = QStringLiteral(
                     "Pas de conclusion : elle demande un niveau pour chacun des quatre tests "
                     "(sans niveau : %1).")
                     .arg(missing.join(QStringLiteral(", ")));
}

void Heading(ReportContent& r, const SessionData& s) {
  r.title = QStringLiteral("Bilan des épreuves psychomotrices");
  if (!s.closed()) {
    r.provisional =
        QStringLiteral("PROVISOIRE : la séance n’est pas close, ce rapport peut encore changer.");
  }
  if (s.printedAt.isValid()) {
    r.printed = QStringLiteral("Imprimé le ") + When(s.printedAt);
  }
  // A name made of spaces counts as missing and gives way to the reminder; any other name is
  // printed untrimmed, as it was entered.
  r.centreName =
      s.centre.name.trimmed().isEmpty()
          ? QStringLiteral("Centre d’examen (nom à donner dans les réglages de la console)")
          : s.centre.name;
  r.centreAddress = s.centre.address;
  const CandidateInfo& c = s.candidate;
  r.candidate = {
      {QStringLiteral("Nom"), c.surname},
      {QStringLiteral("Prénom"), c.firstName},
      {QStringLiteral("Date de naissance"), console::DateText(c.birthDate)},
      {QStringLiteral("N° de dossier"), c.fileNumber},
      {QStringLiteral("Catégories visées"), Categories(c)},
  };
  r.examiner = s.examiner;
  // Kept empty when unknown, so that the session line below leaves out the station and its comma.
  r.station = s.station.isEmpty() ? QString() : console::StationLabel(s.station);
  r.session = QStringLiteral("Séance n° %1").arg(s.id);
  if (s.openedAt.isValid()) {
    // The conversion comes before the date is taken: a session opened at 23:30 UTC belongs to the
    // next day on a machine one hour ahead.
    r.session += QStringLiteral(" du %1").arg(console::DateText(s.openedAt.toLocalTime().date()));
  }
  if (!r.station.isEmpty()) {
    r.session += QStringLiteral(", ") + r.station;
  }
  // The three texts fill %1 to %3 in one pass, then the id takes the lowest marker left, %4.
  r.pageIdentity = QStringLiteral("%1 %2 · dossier %3 · séance n° %4")
                       .arg(c.surname.toUpper(), c.firstName, c.fileNumber)
                       .arg(s.id);
  if (s.reprint) {
    // The first 16 characters of the digest are printed, or all of it if it is shorter.
    r.duplicate =
        QStringLiteral("DUPLICATA du rapport établi le %1, réimprimé le %2 · empreinte %3")
            .arg(When(s.reprint->madeAt), When(s.printedAt), s.reprint->digest.left(16));
    // The second sentence appears when today's records would give other figures. It names them and
    // says that the stored report is still the one reproduced.
    if (!s.reprint->differences.isEmpty()) {
      r.duplicateDifferences =
          QStringLiteral(
              "Les dossiers d’aujourd’hui donneraient d’autres chiffres (%1) : ce "
              "duplicata reproduit sans changement le rapport établi à la clôture.")
              .arg(s.reprint->differences.join(QStringLiteral(" ; ")));
    }
  }
}

void Remarks(ReportContent& r, const SessionData& s) {
  r.disclaimer = kConclusionDisclaimer;
  r.remarksLabel = QStringLiteral("Observations de l’examinateur");
  r.remarks = s.remarks;
  // These additions and the addendum are separate lists. Here each label says that the text came
  // after the close; in the addendum the title says it once for all its entries.
  for (const RemarkAddition& addition : s.remarkAdditions) {
    r.remarkAdditions.push_back(
        {QStringLiteral("Ajout du %1, après la clôture").arg(When(addition.at)), addition.text});
  }
  // Without entries the title stays empty too, so no heading stands over nothing.
  if (!s.addendum.empty()) {
    r.addendumTitle = QStringLiteral("Addendum : observations ajoutées après la clôture");
    for (const RemarkAddition& addition : s.addendum) {
      r.addendum.push_back({QStringLiteral("Ajout du %1").arg(When(addition.at)), addition.text});
    }
  }
  r.signature = QStringLiteral("Signature de l’examinateur");
  r.candidateSignature = QStringLiteral("Signature du candidat");
  // The note on units is given as soon as any Lahy run appears, even one that was not retained.
  if (s.lahy || !s.others.lahy.empty()) {
    r.unitsNote = console::LahyUnitNote();
  }
}

// Beside each verdict: the retained run's validity flags, the local ranks of
// its scores and the previous session. They belong to a run whose verdict is
// printed, so a test not taken has none.
void Notes(ReportContent& r, const SessionData& s) {
  if (!s.notes) {
    return;
  }
  for (std::size_t i = 0; i < r.tests.size(); ++i) {
    // Notes and sections are matched by index alone, so the session's notes must follow the order
    // of the section constants used in BuildReport and be at least as many as the tests.
    const TestNotes& n = (*s.notes)[i];
    TestSection& t = r.tests[i];
    if (t.taken) {
      t.flags = n.flags;
      t.ranks = n.ranks;
      t.history = n.history;
    }
  }
}

}  // namespace

ReportContent BuildReport(const SessionData& s) {
  const QLocale& locale = console::FrenchLocale();
  ReportContent r;
  Heading(r, s);
  // The replay must be complete before the writer is used, since the sections read their verdicts
  // and levels from it.
  const Replay replay = ReplayVerdicts(s);
  const TestWriter writer(locale, replay);
  ChronoscopeSection(r.tests[kChronoscopeSection], s, writer);
  VcmSection(r.tests[kVcmSection], s, writer);
  VoitureSection(r.tests[kVoitureSection], s, writer);
  LahySection(r.tests[kLahySection], s, writer);
  Conclusion(r, replay);
  Remarks(r, s);
  Notes(r, s);
  return r;
}

}  // namespace condora::report
