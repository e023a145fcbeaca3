// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/SessionView.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

#include "console/StationProgress.h"
#include "console/Wording.h"

namespace condora::console {

namespace {

// Puts a derived session into the French texts the session view shows. BuildSessionView goes
// through the tests and, for each, takes the last run in the list for the live line and the latest
// complete run for the scores, so the two can describe different runs. Several helpers return an
// empty string when there is nothing to say, and their callers test for it to leave out separators
// and brackets. Refused messages end up beside their test, or in the warning when they belong to
// no run. Nothing is kept between calls: each one rebuilds the view from its arguments.
QString Number(double value) { return NumberText(value, 2); }

QString LocalMoment(const QDateTime& utc) { return DateTimeText(utc); }

QString CategoriesText(Categories c) {
  switch (c) {
    case Categories::kLight:
      return QStringLiteral("Permis : véhicules légers");
    case Categories::kHeavy:
      return QStringLiteral("Permis : véhicules lourds");
    case Categories::kBoth:
      return QStringLiteral("Permis : véhicules légers et lourds");
  }
  return QString();
}

// Until the step count is known the text is "Démarrage", which avoids a "3/0". The statistics
// follow only once a mean has arrived, so zeros are not shown as if they were measured.
QString ChronoscopeLive(const ChronoscopeFigures& c) {
  QString text = c.stepCount > 0
                     ? QStringLiteral("Stimulus %1/%2").arg(c.presented).arg(c.stepCount)
                     : QStringLiteral("Démarrage");
  if (!c.meanText.isEmpty()) {
    text += QStringLiteral(
                " · moyenne %1 ms · écart type %2 ms · mauvaises touches %3 · "
                "omissions %4 · erreurs %5")
                .arg(Number(c.mean), Number(c.deviation))
                .arg(c.additions)
                .arg(c.missed)
                .arg(c.total);
  }
  return text;
}

// Each step's outcome; a gap in the step numbers is a step whose figures
// never reached the console, said as such up to the programme's last step.
QString ChronoscopeSteps(const ChronoscopeFigures& c) {
  // Must come before back() below, which is undefined on an empty vector.
  if (c.steps.empty()) {
    return QString();
  }
  QStringList parts;
  // The largest of the three, so that steps missing at the end are listed as well: with 17 steps
  // and 15 the last received, 16 and 17 read "non reçu".
  const int last = std::max({c.stepCount, c.finishedSteps, c.steps.back().number});
  auto next = c.steps.begin();
  for (int number = 1; number <= last; ++number) {
    // The cursor waits at the next step received while the numbers catch up: after step 6, with 9
    // next, 7 and 8 are reported missing. This needs steps in strictly ascending order; a repeated
    // or smaller number would hold the cursor, and all that follow would read "non reçu".
    if (next == c.steps.end() || next->number != number) {
      parts << QStringLiteral("%1 : non reçu").arg(number);
      continue;
    }
    const ChronoscopeStep& s = *next++;
    switch (s.outcome) {
      case StepOutcome::kCorrect:
        // A correct step may have no reaction time, and is then only said to be right.
        parts << (s.reactionMs
                      ? QStringLiteral("%1 : %2 ms").arg(s.number).arg(NumberText(*s.reactionMs, 0))
                      : QStringLiteral("%1 : juste").arg(s.number));
        break;
      case StepOutcome::kWrongKey:
        parts << QStringLiteral("%1 : mauvaise touche").arg(s.number);
        break;
      case StepOutcome::kMissed:
        parts << QStringLiteral("%1 : omission").arg(s.number);
        break;
    }
  }
  return QStringLiteral("Par stimulus (temps reconstitués d’après les moyennes) : ") +
         parts.join(QStringLiteral(" · "));
}

QString CoordinationLive(const CoordinationFigures& c) {
  const QString head = c.trial ? QStringLiteral("Essai") : QStringLiteral("Parcours");
  if (c.series.empty()) {
    return head + QStringLiteral(" : démarrage");
  }
  // The last report supplies the figures shown, and the number of reports stands for the elapsed
  // seconds: 12 reports read "12 s".
  const CoordinationReport& r = c.series.back();
  return QStringLiteral(
             "%1 : %2 s · sorties voiture 1 : %3, voiture 2 : %4, ensemble : %5 · "
             "temps moyen hors route : %6 ms")
      .arg(head)
      .arg(c.series.size())
      .arg(r.exitsCar1)
      .arg(r.exitsCar2)
      .arg(r.exitsBoth)
      .arg(Number(r.meanBoth));
}

// The VCM's score as the station deposits it: every wrong mark, a missed
// category counted twice.
QString VcmScores(int score, const VcmFigures& v) {
  return QStringLiteral("Erreurs : %1 · durée : %2 s")
      .arg(VcmErrorsText(score, v.omissions))
      .arg(v.seconds);
}

QString LahyScores(const LahyFigures& l) {
  return QStringLiteral(
             "Erreurs : %1 · temps d’erreur : %2 · temps moyen par erreur : %3 · "
             "temps total : %4")
      .arg(l.errors)
      .arg(LahyTimeText(l.errorTime, FrenchLocale()), LahyTimeText(l.meanErrorTime, FrenchLocale()),
           LahyTimeText(l.totalTime, FrenchLocale()));
}

// The VCM and the Lahy have no figures to show during a run, so once ended they give an empty
// text; OtherRuns and BuildSessionView then word the line from the run's state alone.
QString LiveText(const TestRun& run) {
  switch (run.test) {
    case TestId::kChronoscope:
      return ChronoscopeLive(run.chronoscope);
    case TestId::kCoordination:
      return CoordinationLive(run.coordination);
    case TestId::kVcm:
      return run.state == RunState::kRunning ? QStringLiteral("Série en cours") : QString();
    case TestId::kLahy:
      return run.state == RunState::kRunning ? QStringLiteral("Parcours en cours") : QString();
  }
  return QString();
}

// Empty until the run has a deposit. The deposit's two numbers change meaning with the test: mean
// and errors for the chronoscope, exits and mean time off the road for the coordination. The
// Lahy's text comes wholly from the run's own figures.
QString ScoresText(const TestRun& run) {
  if (!run.deposit) {
    return QString();
  }
  const Deposit& d = *run.deposit;
  switch (run.test) {
    case TestId::kChronoscope:
      return QStringLiteral("Moyenne : %1 ms · erreurs : %2").arg(d.first).arg(d.second);
    case TestId::kVcm:
      return VcmScores(d.first, run.vcm);
    case TestId::kCoordination:
      return QStringLiteral("Sorties : %1 · temps moyen hors route par sortie : %2 ms")
          .arg(d.first)
          .arg(d.second);
    case TestId::kLahy:
      return LahyScores(run.lahy);
  }
  return QString();
}

// "Passage n° 1 commencé à 09:14 (terminé, remplacé par un passage suivant) :
// Moyenne : 515 ms · erreurs : 6", the latest kOtherRunsShown of them; before
// them, how many more there were.
constexpr int kOtherRunsShown = 20;
// Walks from the newest run back and prepends each line, so the list reads oldest first while the
// limit drops the oldest: of 25 runs to list, the last 20 stay, under "… et 5 passage(s)
// antérieur(s)".
QStringList OtherRuns(const std::vector<TestRun>& runs, TestId test, std::optional<int> retained) {
  QStringList out;
  int earlier = 0;
  // The index is compared before it is decremented, so the unsigned value reaches 0 inside the
  // loop, and an empty list is never entered.
  for (size_t i = runs.size(); i-- > 0;) {
    const TestRun& run = runs[i];
    // The retained run already has its scores in the view. A latest run that ended without
    // completing is not excluded, and so appears both here and in the live line.
    if (run.test != test || (retained && size_t(*retained) == i) ||
        run.state == RunState::kRunning) {
      continue;
    }
    if (out.size() == kOtherRunsShown) {
      ++earlier;
      continue;
    }
    QString figures = ScoresText(run);
    // A run that left no deposit is listed with the last figures it received, if it has any.
    if (figures.isEmpty()) {
      figures = LiveText(run);
    }
    const QString state = QStringLiteral(" (%1)").arg(RunStateText(run.state, false));
    // Listed by when it began, as the report lists it.
    QString line = QStringLiteral("Passage n° %1 commencé à %2%3%4")
                       .arg(i + 1)
                       .arg(QDateTime::fromMSecsSinceEpoch(run.startedMs, Qt::UTC)
                                .toLocalTime()
                                .time()
                                .toString(QStringLiteral("HH:mm")))
                       .arg(run.start.isEmpty() ? QString() : QStringLiteral(", ") + run.start)
                       .arg(state);
    if (!figures.isEmpty()) {
      line += QStringLiteral(" : ") + figures;
    }
    out.prepend(line);
  }
  if (earlier > 0) {
    out.prepend(QStringLiteral("… et %1 passage(s) antérieur(s)").arg(earlier));
  }
  return out;
}

// Names the refused messages of one test (or of none, `test` empty): how
// many, and the last with its reason, so that a flood stays one line.
QString RefusedText(const std::vector<RefusedMessage>& refused, const std::vector<TestRun>& runs,
                    std::optional<TestId> test) {
  int count = 0;
  const RefusedMessage* last = nullptr;
  for (const RefusedMessage& r : refused) {
    // A negative run index means the message belongs to no run. It becomes an empty optional,
    // which equals an empty `test`; other indexes must point into the same derivation's `runs`.
    const std::optional<TestId> of =
        r.run >= 0 ? std::optional<TestId>(runs[size_t(r.run)].test) : std::nullopt;
    if (of == test) {
      ++count;
      last = &r;
    }
  }
  if (last == nullptr) {
    return QString();
  }
  // Both texts go in with a single arg() call, so a "%2" inside the message is not taken for a
  // marker. Latin-1 gives one character per byte, whatever the bytes are.
  const QString named =
      QStringLiteral("« %1 » (%2)").arg(QString::fromLatin1(last->text), last->reason);
  if (count == 1) {
    return QStringLiteral(
               "Message écarté, ses valeurs ne peuvent venir d'aucun poste : %1. Il est gardé "
               "dans le journal brut et ne compte dans aucun résultat.")
        .arg(named);
  }
  // The count is filled in first: `named` holds received text, and a later arg() would search it
  // for markers.
  return QStringLiteral(
             "%1 messages écartés, leurs valeurs ne peuvent venir d'aucun poste ; le dernier : "
             "%2. Ils sont gardés dans le journal brut et ne comptent dans aucun résultat.")
      .arg(count)
      .arg(named);
}

}  // namespace

SessionView BuildSessionView(const Session& session, const std::optional<Candidate>& candidate,
                             const SessionDerivation& derivation, bool figuresCurrent,
                             const QString& warning, bool readOnly,
                             const Interpretation* interpreted) {
  // exitSoundOn is not set in this function and keeps its default of true.
  SessionView view;
  if (candidate) {
    view.candidate = QStringLiteral("%1 %2, né(e) le %3, dossier %4")
                         .arg(candidate->surname.toUpper(), candidate->firstName,
                              DateText(candidate->birthDate), candidate->fileNumber);
    view.categories = CategoriesText(candidate->categories);
  } else {
    view.candidate = QStringLiteral("Candidat supprimé");
  }
  view.examiner = session.examiner;
  view.station = session.stationName;
  view.opened = LocalMoment(session.openedAt);
  view.closed = session.closedAt.isNull() ? QString() : LocalMoment(session.closedAt);
  view.warning = warning;
  view.readOnly = readOnly;

  const Interpretation interpretation = interpreted ? *interpreted : derivation.Interpret();
  const std::vector<TestRun>& runs = derivation.runs();
  for (TestId test : kAllTests) {
    TestView& t = view.tests[size_t(test)];
    // The latest run of the test, whatever its state.
    const TestRun* latest = nullptr;
    // No break: each match replaces the one before, leaving the last run of the test.
    for (const TestRun& run : runs) {
      if (run.test == test) {
        latest = &run;
      }
    }
    if (latest == nullptr) {
      t.live = kNotTaken;
    } else {
      if (!latest->start.isEmpty()) {
        // The number is the run's place among the runs of all tests, as in OtherRuns, so one
        // test's numbers can skip. The subtraction holds because `latest` points into the storage
        // of `runs`.
        t.start = QStringLiteral("Passage n° %1 : %2")
                      .arg(std::distance(runs.data(), latest) + 1)
                      .arg(latest->start);
      }
      const QString live = LiveText(*latest);
      if (latest->state == RunState::kRunning) {
        t.live = live;
        t.liveIsCurrent = figuresCurrent && !readOnly;
        if (!t.liveIsCurrent && !live.isEmpty()) {
          t.live += QStringLiteral(" — derniers chiffres reçus, pas à jour");
        }
      } else {
        // How the run ended, in the words of the report and the exports.
        const bool retained = derivation.LatestComplete(test) == derivation.LatestOf(test);
        // "terminé" is kept for a latest run that is also the latest complete one; otherwise its
        // state gives the words.
        const QString ended =
            retained ? QStringLiteral("terminé") : RunStateText(latest->state, false);
        if (!live.isEmpty()) {
          t.live = live + QStringLiteral(" (") + ended + u')';
        } else if (!retained) {
          // With no figures to follow, the state stands alone and takes a capital, as in "Arrêté
          // avant la fin, non noté". A retained run leaves the line empty, since its scores tell
          // the outcome.
          t.live = ended.left(1).toUpper() + ended.mid(1);
        }
      }
    }
    // If run 1 completed and run 2 was interrupted, the scores, steps and note here are those of
    // run 1, while the live line above speaks of run 2.
    if (const std::optional<int> done = derivation.LatestComplete(test)) {
      const TestRun& run = runs[size_t(*done)];
      t.scores = ScoresText(run);
      if (test == TestId::kChronoscope) {
        t.steps = ChronoscopeSteps(run.chronoscope);
      }
      t.note = run.differences.join(u' ');
    }
    t.otherRuns = OtherRuns(runs, test, derivation.LatestComplete(test));
    const QString refused = RefusedText(derivation.refused(), runs, test);
    // Appended after the differences so that neither hides the other; a refusal is shown even when
    // no run of the test has completed.
    if (!refused.isEmpty()) {
      t.note = t.note.isEmpty() ? refused : t.note + u' ' + refused;
    }
    t.level = LevelName(interpretation.levels[size_t(test)]);
    t.verdict = interpretation.verdicts[size_t(test)];
  }
  const QString stray = RefusedText(derivation.refused(), runs, std::nullopt);
  if (!stray.isEmpty()) {
    // The caller's warning stays first, and the messages tied to no run go on a line below it.
    view.warning = view.warning.isEmpty() ? stray : view.warning + u'\n' + stray;
  }
  view.conclusion = interpretation.conclusion.value_or(QString());
  return view;
}

}  // namespace condora::console
