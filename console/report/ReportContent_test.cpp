// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/ReportContent.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/report/SampleSession.h"

namespace condora::report {
namespace {

const QString kApostrophe(QChar(0x2019));

TEST(ReportContent, GivesEachTestTheResultsWindowsVerdictAndTheConclusion) {
  const ReportContent r = BuildReport(SampleSession());
  EXPECT_EQ(r.centreName, QStringLiteral("Centre d’examen psychotechnique de Lyon-Gerland"));
  EXPECT_EQ(r.examiner, QStringLiteral("M. Durand"));
  EXPECT_EQ(r.candidate[0].value, QStringLiteral("Lefèvre"));
  EXPECT_EQ(r.candidate[2].value, QStringLiteral("14/03/1998"));

  // Chronoscope: mean 309 ms (level 2), 2 errors (level 3): row 24.
  const TestSection& chrono = r.tests[kChronoscopeSection];
  EXPECT_TRUE(chrono.taken);
  EXPECT_EQ(chrono.scores[0].value, QStringLiteral("309 ms"));
  EXPECT_EQ(chrono.verdict, QStringLiteral("Vos reflexes sont CORRECTS."));
  EXPECT_EQ(chrono.level, QStringLiteral("correct"));
  EXPECT_EQ(chrono.takenAt, QStringLiteral("commencé le 21/12/2026 à 09:30"));
  EXPECT_EQ(chrono.station, QStringLiteral("Poste 2"));
  // VCM: 3 errors, level 2. Coordination: 17 exits, 6000 ms / 17 = 352 ms
  // per exit, levels (2, 2). Lahy: 61.3 truncated to 61 (level 2), 3 errors
  // (level 3).
  EXPECT_EQ(r.tests[kVcmSection].verdict, QStringLiteral("Votre niveau attentionnel est CORRECT."));
  EXPECT_EQ(r.tests[kVoitureSection].scores[1].value, QStringLiteral("352 ms"));
  EXPECT_EQ(r.tests[kVoitureSection].verdict,
            QStringLiteral("Votre niveau en coordination manuelle est CORRECT."));
  // Lahy's time unit is 0.4 s of movement: 61.3 u are 24.5 s.
  EXPECT_EQ(r.tests[kLahySection].scores[0].value, QStringLiteral("61,30 u (24,5 s)"));
  EXPECT_TRUE(r.unitsNote.contains(QStringLiteral("1 u vaut donc 0,4 s")));
  // One figure for the VCM's errors: the deposited score, 1 wrong mark and
  // 1 omission counted twice.
  EXPECT_EQ(r.tests[kVcmSection].scores[0].value,
            QStringLiteral("3 (1 marque fausse, 1 omission comptée double)"));
  // A closed session, printed at 09:55; the station named once.
  EXPECT_TRUE(r.provisional.isEmpty());
  EXPECT_EQ(r.printed, QStringLiteral("Imprimé le 21/12/2026 à 09:55"));
  EXPECT_EQ(r.session, QStringLiteral("Séance n° 42 du 21/12/2026, Poste 2"));
  EXPECT_EQ(r.candidateSignature, QStringLiteral("Signature du candidat"));
  EXPECT_EQ(r.tests[kLahySection].verdict,
            QStringLiteral("Votre niveau en habilete manuelle est CORRECT."));
  // Four correct tests: conclusion B, not C.
  EXPECT_TRUE(r.stationConclusion);
  EXPECT_EQ(r.conclusion, QStringLiteral("Vos resultats vous permettent d'etre apte pour la "
                                         "conduite de vehicules legers mais ils sont trop "
                                         "insuffisants pour vous permettre de conduire des "
                                         "vehicules lourds."));
  EXPECT_TRUE(r.disclaimer.startsWith(QStringLiteral("*Cette conclusion est donnee")));
  EXPECT_EQ(r.remarks, SampleSession().remarks);
}

TEST(ReportContent, KeepsTheTypographicApostropheAndTheDoubleBlankOfTheVerdicts) {
  SessionData s = SampleSession();
  s.chronoscope->mean = 320;  // level 1 with 2 errors (level 3): row 21
  s.voiture->exits = 40;      // level 1
  s.voiture->exitTime = 500;  // level 1: row 10
  const ReportContent r = BuildReport(s);
  EXPECT_EQ(r.tests[kChronoscopeSection].verdict,
            QStringLiteral("Vos reflexes sont corrects bien qu") + kApostrophe +
                QStringLiteral("ils manquent un peu de vivacite."));
  EXPECT_EQ(r.tests[kVoitureSection].verdict,
            QStringLiteral("Votre niveau en coordination  manuelle est FAIBLE."));
  EXPECT_EQ(r.tests[kVoitureSection].level, QStringLiteral("faible"));
}

TEST(ReportContent, ATestNotTakenReadsAsSuchAndLeavesNoConclusion) {
  SessionData s = SampleSession();
  s.vcm.reset();
  const ReportContent r = BuildReport(s);
  const TestSection& vcm = r.tests[kVcmSection];
  EXPECT_FALSE(vcm.taken);
  EXPECT_EQ(vcm.verdict, QStringLiteral("Non passé"));
  EXPECT_TRUE(vcm.scores.empty());
  EXPECT_TRUE(vcm.level.isEmpty());
  EXPECT_TRUE(vcm.takenAt.isEmpty());
  EXPECT_FALSE(r.stationConclusion);
  EXPECT_EQ(r.conclusion, QStringLiteral("Pas de conclusion : elle demande un niveau pour chacun "
                                         "des quatre tests (sans niveau : VCM)."));
}

TEST(ReportContent, ACoordinationRunWithNoExitIsClassifiedAsTheBest) {
  SessionData s = SampleSession();
  s.voiture->exits = 0;
  s.voiture->exitTime = 0;
  const ReportContent r = BuildReport(s);
  const TestSection& voiture = r.tests[kVoitureSection];
  EXPECT_TRUE(voiture.taken);
  EXPECT_TRUE(voiture.stationVerdict);
  EXPECT_EQ(voiture.scores[0].value, QStringLiteral("0"));
  EXPECT_EQ(voiture.verdict, QStringLiteral("Votre niveau en coordination manuelle est ELEVE."));
  EXPECT_EQ(voiture.level, QStringLiteral("élevé"));

  // After an earlier run of 14 exits at 300 ms (levels 2, 2), it replaces
  // that run's verdict, as on the station.
  s.deposits = {
      {Deposit::kVoiture, 14, 300}, {Deposit::kChronoscope, 309, 2}, {Deposit::kVoiture, 0, 0}};
  const ReportContent later = BuildReport(s);
  EXPECT_EQ(later.tests[kVoitureSection].level, QStringLiteral("élevé"));
  for (const QString& note : later.tests[kVoitureSection].notes) {
    EXPECT_FALSE(note.startsWith(QStringLiteral("Verdict d’un passage précédent")));
  }

  // A Lahy time under 30 is the window's own sentence and counts as weak.
  s = SampleSession();
  s.lahy->totalTime = 29.9;
  const ReportContent lahy = BuildReport(s);
  EXPECT_EQ(lahy.tests[kLahySection].verdict,
            QStringLiteral("Vous n'avez pas suivi correctement le contour."));
  EXPECT_EQ(lahy.tests[kLahySection].level, QStringLiteral("faible"));
}

// A later Lahy run with a total time of 0 (the end zone reached at once)
// leaves the gate closed: the earlier verdict stays, as on the station.
TEST(ReportContent, ALaterRunWithZeroScoresKeepsTheEarlierVerdictAsOnTheStation) {
  SessionData s = SampleSession();
  s.lahy->totalTime = 0;
  s.lahy->errors = 0;
  s.deposits = {{Deposit::kLahy, 90, 40}, {Deposit::kChronoscope, 309, 2}, {Deposit::kLahy, 0, 0}};
  const ReportContent r = BuildReport(s);
  const TestSection& lahy = r.tests[kLahySection];
  EXPECT_EQ(lahy.level, QStringLiteral("correct"));
  ASSERT_FALSE(lahy.notes.empty());
  EXPECT_TRUE(lahy.notes.back().startsWith(QStringLiteral("Verdict d’un passage précédent")));
  EXPECT_TRUE(r.tests[kChronoscopeSection].stationVerdict);
  EXPECT_FALSE(r.tests[kVcmSection].stationVerdict);  // no VCM deposit in this history
}

TEST(ReportContent, ALateOnsetPutsAWarningOnTheChronoscope) {
  const ReportContent onTime = BuildReport(SampleSession());
  EXPECT_FALSE(onTime.tests[kChronoscopeSection].warning);
  EXPECT_TRUE(onTime.tests[kChronoscopeSection].notes[0].startsWith(
      QStringLiteral("Cadence vérifiée par la console : 16 intervalles")));

  const ReportContent late = BuildReport(SampleSession(7, 48));
  EXPECT_TRUE(late.tests[kChronoscopeSection].warning);
  EXPECT_TRUE(late.tests[kChronoscopeSection].notes[0].startsWith(
      QStringLiteral("ATTENTION : 1 intervalle entre stimuli sur 16")));
  EXPECT_TRUE(late.tests[kChronoscopeSection].notes[0].contains(QStringLiteral("au stimulus 7")));
}

// The chronoscope's standard deviation, as the message gives it to the
// hundredth, is written with one decimal, rounded to the nearest: a
// hundredth either side of each half-tenth.
TEST(ReportContent, TheStandardDeviationHasOneDecimal) {
  struct Case {
    double deviation;
    const char* shown;
  };
  for (const Case& c : {Case{41.24, "41,2 ms"}, Case{41.26, "41,3 ms"}, Case{41.34, "41,3 ms"},
                        Case{41.36, "41,4 ms"}, Case{0.04, "0,0 ms"}, Case{0.06, "0,1 ms"},
                        Case{999.94, "999,9 ms"}, Case{999.96, "1\u202f000,0 ms"}}) {
    SessionData s = SampleSession();
    s.chronoscope->deviation = c.deviation;
    const ReportContent report = BuildReport(s);
    const std::vector<ReportLine>& scores = report.tests[kChronoscopeSection].scores;
    ASSERT_EQ(scores.size(), 3u);
    EXPECT_EQ(scores[2].label, QStringLiteral("Écart type"));
    EXPECT_EQ(scores[2].value, QString::fromUtf8(c.shown)) << c.deviation;
  }
}

}  // namespace
}  // namespace condora::report
