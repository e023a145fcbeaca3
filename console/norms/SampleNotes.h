// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <array>

#include "console/norms/NormsNotes.h"

namespace condora::console {

// The longest notes a centre gives, for the tests that lay them out: two
// ranks and a history line on every test, two flags on the Lahy test.
inline std::array<TestNotes, 4> LongestNotes() {
  std::array<TestNotes, 4> notes;
  for (TestNotes& n : notes) {
    n.ranks << QStringLiteral(
                   "Temps de réaction moyen (312) : Rang local : 73 % du groupe a fait moins "
                   "bien (n = 142, 25–44 ans, véhicules légers, séances du 03/01/2025 au "
                   "18/12/2026)")
            << QStringLiteral(
                   "Erreurs du chronoscope (2) : Norme locale indisponible (n = 12 < 30) — "
                   "25–44 ans, véhicules légers, séances du 03/01/2025 au 18/12/2026");
    n.history = QStringLiteral(
        "Séance précédente du 12/06/2025 : moyenne 330 ms, 2 erreur(s), niveau correct ; "
        "aujourd’hui niveau élevé : en progrès.");
  }
  notes[size_t(TestId::kLahy)].flags
      << QStringLiteral("Résultat douteux : plus de la moitié du temps compté hors du tracé")
      << QStringLiteral(
             "Résultat douteux : temps total inférieur au plus court chemin possible sur ce "
             "contour");
  return notes;
}

}  // namespace condora::console
