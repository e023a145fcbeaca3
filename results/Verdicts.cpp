// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "results/Verdicts.h"

#include <limits>

namespace condora {

namespace {

// U+2019, the typographic apostrophe (0x92 in the Windows Western code page).
const QString kApostrophe = QString(QChar(0x2019));

// Lets the sentences be written with plain apostrophes and swaps each for the typographic one. It
// depends on kApostrophe being constructed, so it must not be reached from the static
// initialisation of another source file.
QString T(const char* text) {
  return QString::fromUtf8(text).replace(QLatin1Char('\''), kApostrophe);
}

}  // namespace

// Each row holds a test kind, a first level, a second level and the sentence for that pair. A weak
// first level with a better second one gives the remark on speed, as in {1, 1, 3}; the reverse,
// {1, 3, 1}, gives the one on precision. The rows with 0 in third place serve the test that has a
// single score.
VerdictTable MakeVerdictTable() {
  const QString lahyWeak = T("Votre niveau en habilete manuelle est FAIBLE.");
  const QString lahySpeed =
      T("Votre niveau en habilete manuelle est CORRECT mais attention a la vitesse d'execution.");
  const QString lahyPrecision = T(
      "Votre niveau en habilete manuelle est CORRECT mais attention il faudrait etre plus precis.");
  const QString lahyCorrect = T("Votre niveau en habilete manuelle est CORRECT.");
  const QString lahyHigh = T("Votre niveau en habilete manuelle est ELEVE.");
  // Two blanks between "coordination" and "manuelle" in this one sentence.
  const QString voitureWeak = T("Votre niveau en coordination  manuelle est FAIBLE.");
  const QString voitureSpeed = T(
      "Votre niveau en coordination manuelle est CORRECT mais attention a la vitesse d'execution.");
  const QString voiturePrecision =
      T("Votre niveau en coordination manuelle est CORRECT mais attention il faudrait etre plus "
        "precis.");
  const QString voitureCorrect = T("Votre niveau en coordination manuelle est CORRECT.");
  const QString voitureHigh = T("Votre niveau en coordination manuelle est ELEVE.");
  const QString chronoWeak = T("Vos reflexes sont FAIBLES.");
  const QString chronoSpeed =
      T("Vos reflexes sont corrects bien qu'ils manquent un peu de vivacite.");
  const QString chronoPrecision =
      T("Vos reflexes sont corrects bien qu'ils manquent un peu de precision.");
  const QString chronoCorrect = T("Vos reflexes sont CORRECTS.");
  const QString chronoHigh = T("Vos reflexes sont ELEVES.");

  // One row a test, one column a speed level: kept as a grid.
  // clang-format off
  return VerdictTable{{
      {1, 1, 1, lahyWeak},         {1, 1, 2, lahySpeed},       {1, 1, 3, lahySpeed},
      {1, 2, 1, lahyPrecision},    {1, 2, 2, lahyCorrect},     {1, 2, 3, lahyCorrect},
      {1, 3, 1, lahyPrecision},    {1, 3, 2, lahyCorrect},     {1, 3, 3, lahyHigh},
      {2, 1, 1, voitureWeak},      {2, 1, 2, voitureSpeed},    {2, 1, 3, voitureSpeed},
      {2, 2, 1, voiturePrecision}, {2, 2, 2, voitureCorrect},  {2, 2, 3, voitureCorrect},
      {2, 3, 1, voiturePrecision}, {2, 3, 2, voitureCorrect},  {2, 3, 3, voitureHigh},
      {3, 1, 1, chronoWeak},       {3, 1, 2, chronoSpeed},     {3, 1, 3, chronoSpeed},
      {3, 2, 1, chronoPrecision},  {3, 2, 2, chronoCorrect},   {3, 2, 3, chronoCorrect},
      {3, 3, 1, chronoPrecision},  {3, 3, 2, chronoCorrect},   {3, 3, 3, chronoHigh},
      {4, 1, 0, T("Votre niveau attentionnel est FAIBLE.")},
      {4, 2, 0, T("Votre niveau attentionnel est CORRECT.")},
      {4, 3, 0, T("Votre niveau attentionnel est ELEVE.")},
  }};
  // clang-format on
}

// Lower scores are better, and a score equal to a bound gets the better level. With high 10 and
// low 5, 11 is weak, 10 and 6 are correct, and 5 is high. The low bound must lie below the high
// one, or no score would come out as correct.
int LevelOf(int score, int high, int low) {
  if (score > high) {
    return kWeak;
  }
  if (score > low) {
    return kCorrect;
  }
  return kHigh;
}

QString FindVerdict(const VerdictTable& table, int testKind, int firstLevel, int secondLevel) {
  for (const resString& row : table) {
    if (row.testKind == testKind && row.firstLevel == firstLevel &&
        row.secondLevel == secondLevel) {
      return row.text;
    }
  }
  // A null string, not an empty optional: Recompute would pass it on as a new text and the label
  // would go blank.
  return QString();
}

// Takes the number of weak, correct and high levels, in that order. A sum below 4 means that some
// test has no level yet, so there is no conclusion.
std::optional<QString> Conclusion(int f, int c, int e) {
  if (f + c + e != 4) {
    return std::nullopt;
  }
  // Each combination satisfies exactly one of the three conditions; they are
  // tested in order, as the last that holds would win anyway.
  std::optional<QString> result;
  // Three or four weak levels, or two weak and two correct.
  if (f == 4 || (f == 3 && c == 1) || (f == 3 && e == 1) || (f == 2 && c == 2)) {
    result = QStringLiteral(
        "Vos resultats sont justes pour vous permettre de conduire des vehicules legers et trop "
        "faibles pour vous permettre de conduire des vehicules lourds.");
  }
  const auto is = [&](int ff, int cc, int ee) { return f == ff && c == cc && e == ee; };
  // One weak level whatever the others are, two weak with at least one high, or four correct. For
  // example, 2 weak, 1 correct and 1 high end here, while 2 weak and 2 correct were taken above.
  if ((f == 2 && e == 2) || is(1, 2, 1) || is(1, 1, 2) || is(1, 0, 3) || is(1, 3, 0) ||
      is(2, 1, 1) || c == 4) {
    result = QStringLiteral(
        "Vos resultats vous permettent d'etre apte pour la conduite de vehicules legers mais ils "
        "sont trop insuffisants pour vous permettre de conduire des vehicules lourds.");
  }
  // No weak level and at least one high.
  if ((c == 3 && e == 1) || (c == 2 && e == 2) || (c == 1 && e == 3) || e == 4) {
    result = QStringLiteral(
        "Vos resultats vous permettent d'etre apte pour la conduite de vehicules legers et "
        "lourds.");
  }
  return result;
}

ResultsInterpreter::ResultsInterpreter() : table_(MakeVerdictTable()) {}

// Grades both scores, stores one level for the conclusion and returns the sentence for the pair.
// The stored level is coarser than the sentence: it is weak or high only when both scores agree,
// so a weak first and a high second score are stored as correct although the sentence carries a
// remark.
QString ResultsInterpreter::ClassifyTest(int testKind, int firstScore, int secondScore,
                                         int firstHigh, int firstLow, int secondHigh,
                                         int secondLow) {
  const int firstLevel = LevelOf(firstScore, firstHigh, firstLow);
  // The single-score test passes 0 for the second score and its bounds, which LevelOf would grade
  // as high. Marking it as having no level lets the first score decide alone.
  const int secondLevel =
      testKind == kVcmKind ? kNoLevel : LevelOf(secondScore, secondHigh, secondLow);
  int retained = kCorrect;
  if (firstLevel == kWeak && (secondLevel == kWeak || secondLevel == kNoLevel)) {
    retained = kWeak;
  } else if (firstLevel == kHigh && (secondLevel == kHigh || secondLevel == kNoLevel)) {
    retained = kHigh;
  }
  switch (testKind) {
    case kLahyKind:
      LahyLevel = retained;
      break;
    case kVoitureKind:
      VoitureLevel = retained;
      break;
    case kChronoscopeKind:
      ChronoscopeLevel = retained;
      break;
    case kVcmKind:
      VCMLevel = retained;
      break;
    default:
      break;
  }
  return FindVerdict(table_, testKind, firstLevel, secondLevel);
}

// Grades again, at each call, the tests that have scores. A test without any leaves its text empty
// in the update and its stored level as it was, and that level still enters the counts below.
ResultsInterpreter::Update ResultsInterpreter::Recompute(const CandidateResults& r, bool vcmTaken) {
  Update update;
  if (r.LahyTime() > 0) {
    // Lower times grade better, so a run this short would pass for a fast one. It is stored as
    // weak whatever its errors.
    if (r.LahyTime() >= kLahyMinimumTime) {
      const Thresholds& t = kLahyThresholds;
      update.lahy = ClassifyTest(kLahyKind, r.LahyTime(), r.LahyErrors(), t.firstHigh, t.firstLow,
                                 t.secondHigh, t.secondLow);
    } else {
      update.lahy = kContourNotFollowed;
      LahyLevel = kWeak;
    }
  }
  if (r.VoitureTaken() || r.VoitureExits() > 0 || r.VoitureExitTime() > 0) {
    const Thresholds& t = kVoitureThresholds;
    update.voiture = ClassifyTest(kVoitureKind, r.VoitureExits(), r.VoitureExitTime(), t.firstHigh,
                                  t.firstLow, t.secondHigh, t.secondLow);
  }
  // The errors are tested too because a run with no correct answer leaves a mean of 0.
  if (r.ChronoscopeMean() > 0 || r.ChronoscopeErrors() > 0) {
    const Thresholds& t = kChronoscopeThresholds;
    // A correct answer takes at least a millisecond, so a mean of 0 is a run
    // with no correct answer at all: the slowest there is, not the fastest.
    const int meanLevelScore =
        r.ChronoscopeMean() > 0 ? r.ChronoscopeMean() : std::numeric_limits<int>::max();
    update.chronoscope = ClassifyTest(kChronoscopeKind, meanLevelScore, r.ChronoscopeErrors(),
                                      t.firstHigh, t.firstLow, t.secondHigh, t.secondLow);
  }
  if (vcmTaken) {
    const Thresholds& t = kVcmThresholds;
    update.vcm = ClassifyTest(kVcmKind, r.VCMErrors(), 0, t.firstHigh, t.firstLow, 0, 0);
  }
  // Counted afresh at each call; sums carried over would exceed 4 and Conclusion would return
  // nothing.
  FaibleCount = CorrectCount = EleveCount = 0;
  // A level that is none of the three adds to no count, which keeps the sum below 4.
  for (int level : {LahyLevel, VoitureLevel, ChronoscopeLevel, VCMLevel}) {
    FaibleCount += level == kWeak;
    CorrectCount += level == kCorrect;
    EleveCount += level == kHigh;
  }
  update.conclusion = Conclusion(FaibleCount, CorrectCount, EleveCount);
  return update;
}

}  // namespace condora
