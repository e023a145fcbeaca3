// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include "console/Derivation.h"

namespace condora::console {

// The few texts that the session view, the report and the exports must write
// the same way, so that a reader comparing them finds one figure and one name.

// The console speaks French whatever the system's locale: every date, time
// and figure it shows, prints or writes in a text goes through this one
// locale, never the system's default.
const QLocale& FrenchLocale();

// "14/03/1998", "14/03/1998 à 09:05", "9,5": the console's own forms.
QString DateText(const QDate& date);
QString DateTimeText(const QDateTime& at);  // in local time
QString NumberText(double value, int decimals);

// A figure as a link message wrote it ("500.00") in the console's French
// ("500,00"), its digits as they came.
QString LinkFigureText(const QByteArray& linkText);

// A text as a search compares it: accents and ligatures dropped, case
// folded ("Dupré" and "DUPRE" both give "dupre"), blanks kept.
QString SearchKey(const QString& text);

// A test that has no run in the session.
inline const QString kNotTaken = QStringLiteral("Non passé");

// How a run ended, as the session view, the report and the exports' `etat`
// say it: "arrêté avant la fin, non noté", "interrompu : ...". Empty for a
// complete run that is the test's retained one.
QString RunStateText(RunState state, bool retained);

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
