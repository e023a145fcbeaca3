// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>

namespace condora {

// The result messages the station sends to the examiner console: bare 8-bit
// text, no terminator. Numbers are written with a point as decimal separator
// whatever the locale ("%.02f" is two decimals, "%d" a decimal integer).

// "%.02f" of the value, locale-independent.
QByteArray FixedTwo(double value);

// "voiture;%.02f;%.02f;%.02f;%d;%d;%d;": mean off-road times of car 1, car 2
// and both (ms), then the exits of car 1, car 2 and both.
QByteArray VoitureMessage(double meanCar1, double meanCar2, double meanBoth, int exitsCar1,
                          int exitsCar2, int exitsBoth);
// "vtrfin": end of a scored coordination run.
QByteArray VtrFinMessage();

// "chrononext;%s;%s;": progress "k/N" and the stimulus word of the next step
// ("Voyant", "Son", or "-" after the last).
QByteArray ChronoNextMessage(int step, int stepCount, const QString& nextStimulus);
// "chronoscope1;%.02f;%.02f;%d;%d;%d;" for mode 1, "chronoscope2;..." for
// mode 2: mean, deviation, additions, missed, total.
QByteArray ChronoscopeStatsMessage(int mode, double mean, double deviation, int additions,
                                   int missed, int total);
// "finishchrono1": end of a chronoscope run.
QByteArray FinishChronoMessage();

// "vcm;%d;%d;%d;": error total, omission total, whole seconds.
QByteArray VcmMessage(int errors, int omissions, int totalSeconds);

// "lahy;%d;%.02f;%.02f;%.02f;": errors, error time, mean error time, total time.
QByteArray LahyMessage(int errors, double errorTime, double meanErrorTime, double totalTime);
// "lahfin;": sent right after the Lahy result.
QByteArray LahFinMessage();

// "sansson;": the station has no audio output, so the candidate cannot hear
// the chronoscope's horn. Sent only to a console that has sent
// "nouveaucandidat" on its connection: an older console, which never sends
// that word, is never sent a message it does not know.
QByteArray NoSoundMessage();

// "Ha que": the main window's link test.
QByteArray LinkTestMessage();

}  // namespace condora
