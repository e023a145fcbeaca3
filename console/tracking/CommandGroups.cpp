// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/CommandGroups.h"

namespace condora::console {

// Holds the fixed table of buttons for each test and answers, from those same tables, which scored
// run a command starts. The session's buttons and the recognition of scored runs therefore cannot
// drift apart: a new starting button needs its startsRun flag set here and nothing else. The order
// of the rows matters, since callers walk them as they stand and the unit test expects the
// starting commands in that order.
const std::vector<CommandButton>& ButtonsOf(TestId test) {
  // Each table is built on the first call and lives until the program ends, so the returned
  // reference stays valid for callers that keep it.
  static const std::vector<CommandButton> chronoscope{
      {QStringLiteral("Afficher"), QStringLiteral("Ouvre la fenêtre du chronoscope"),
       Command::kChronoscope, false},
      {QStringLiteral("Test son"), QStringLiteral("Fait entendre le klaxon une fois"),
       Command::kSoundTestChronoscope, false},
      {QStringLiteral("Test visuel"), QStringLiteral("Allume le premier voyant une seconde"),
       Command::kRoundTestChronoscope, false},
      {QStringLiteral("Démarrer (mode 1)"), QStringLiteral("Série notée de 17 stimuli"),
       Command::kGoChronoscope1, true},
      {QStringLiteral("Démarrer (mode 2)"),
       QStringLiteral("Série notée de 17 stimuli, sans l’image de fin"), Command::kGoChronoscope2,
       true},
      {QStringLiteral("Fermer"), QStringLiteral("Arrête et ferme le chronoscope"),
       Command::kCloseChronoscope, false},
  };
  static const std::vector<CommandButton> vcm{
      {QStringLiteral("Afficher"), QStringLiteral("Ouvre la fenêtre du test VCM"), Command::kVcm,
       false},
      {QStringLiteral("Exemple"), QStringLiteral("Montre la photographie d’exemple"),
       Command::kExempleVcm, false},
      {QStringLiteral("Démarrer"), QStringLiteral("Les cinq photographies notées"), Command::kGoVcm,
       true},
      {QStringLiteral("Fermer"), QStringLiteral("Ferme le test VCM"), Command::kCloseVcm, false},
  };
  static const std::vector<CommandButton> voiture{
      {QStringLiteral("Afficher"), QStringLiteral("Ouvre la fenêtre de coordination"),
       Command::kVoiture, false},
      {QStringLiteral("Son des sorties"),
       QStringLiteral("Coupe ou rétablit le son d’une sortie de route"), Command::kSoundRegulate,
       false},
      {QStringLiteral("Essai (30 s)"), QStringLiteral("Parcours d’essai de 30 s, non noté"),
       Command::kTestVoiture, true},
      {QStringLiteral("Démarrer"), QStringLiteral("Parcours noté de 50 s"), Command::kGoVoiture,
       true},
      {QStringLiteral("Fermer"), QStringLiteral("Arrête et ferme le test de coordination"),
       Command::kCloseVoiture, false},
  };
  static const std::vector<CommandButton> lahy{
      {QStringLiteral("Afficher"), QStringLiteral("Ouvre la fenêtre du tourneur de Lahy"),
       Command::kLahy, false},
      {QStringLiteral("Réinitialiser"),
       QStringLiteral("Ferme et rouvre la fenêtre : un parcours en cours est abandonné"),
       Command::kRefreshLahy, false},
      {QStringLiteral("Démarrer"), QStringLiteral("Parcours noté du contour"), Command::kGoLahy,
       true},
      {QStringLiteral("Fermer"), QStringLiteral("Ferme le tourneur de Lahy"), Command::kCloseLahy,
       false},
  };
  // There is no default, so a compiler can warn about a test left out; Lahy breaks out to the
  // final return, which gives every path a value.
  switch (test) {
    case TestId::kChronoscope:
      return chronoscope;
    case TestId::kVcm:
      return vcm;
    case TestId::kCoordination:
      return voiture;
    case TestId::kLahy:
      break;
  }
  return lahy;
}

std::optional<TestId> ScoredTestStartedBy(Command command) {
  for (TestId test : kAllTests) {
    for (const CommandButton& b : ButtonsOf(test)) {
      // The trial has startsRun set because its first message is awaited too, so it must be
      // excluded by name. Thus kGoVoiture gives kCoordination, while kTestVoiture and kVoiture
      // both give nothing.
      if (b.command == command && b.startsRun && command != Command::kTestVoiture) {
        return test;
      }
    }
  }
  return std::nullopt;
}

}  // namespace condora::console
