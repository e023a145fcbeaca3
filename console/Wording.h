// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QLocale>
#include <QString>

namespace condora::console {

// The few texts that the session view, the report and the exports must write
// the same way, so that a reader comparing them finds one figure and one name.

// A test that has no run in the session.
inline const QString kNotTaken = QStringLiteral("Non passé");

// What the administrator does with a new examiner-link key file: where it
// is, its fingerprint, and how each station is given it.
QString HowToShareKeyText(const QString& keyFile, const QString& fingerprint);

// A retained level (1 to 3, as the station's verdicts rank it) in words:
// "faible", "correct", "élevé"; empty for none.
QString LevelName(int level);

// The station as a reader names it: its own name when it already says
// "Poste" ("Poste 1"), otherwise "Poste " before it ("Poste PC-3").
QString StationLabel(const QString& stationName);

// The VCM's error score as the station deposits it, with what makes it up:
// every wrong mark counts once and a category left unticked counts twice,
// "3 (1 marque fausse, 1 omission comptée double)".
QString VcmErrorsText(int score, int omissions);

// The Lahy test counts 0.1 time unit per 40-ms tick with a key down: one
// unit is 0.4 s of movement.
inline constexpr double kLahyUnitSeconds = 0.4;
// "61,30 u (24,5 s)" in `locale`.
QString LahyTimeText(double units, const QLocale& locale);
// What "u" is, for the foot of a page.
QString LahyUnitNote();

}  // namespace condora::console
