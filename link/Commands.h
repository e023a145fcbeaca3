// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace condora {

// The command words an examiner console sends, in the order they are tested.
enum class Command {
  kVoiture,               // show the coordination window
  kGoVoiture,             // a scored coordination run
  kCloseVoiture,          // close the coordination test
  kTestVoiture,           // a 30-second trial run
  kSoundRegulate,         // the coordination exit sound on or off
  kGoVcm,                 // start the VCM test
  kCloseVcm,              // close the VCM test
  kExempleVcm,            // the VCM example
  kCloseChronoscope,      // close the chronoscope
  kGoChronoscope1,        // a chronoscope run in mode 1
  kGoChronoscope2,        // a chronoscope run in mode 2
  kSoundTestChronoscope,  // play the horn once
  kRoundTestChronoscope,  // show light place 1 for a second
  kGoLahy,                // start the Lahy test
  kCloseLahy,             // close the Lahy test
  kRefreshLahy,           // close and show the Lahy window again
  kChronoscope,           // show the chronoscope window
  kVcm,                   // show the VCM window
  kLahy,                  // show the Lahy window
  kNewCandidate,          // ready for the next candidate: results and Lahy trace cleared
  kStationState,          // tell this console what it must know of the station (no audio output)
};

struct CommandWord {
  const char* word;
  Command command;
};

inline constexpr std::array<CommandWord, 21> kCommandWords{{
    {"voiture", Command::kVoiture},
    {"govoiture", Command::kGoVoiture},
    {"closevoiture", Command::kCloseVoiture},
    {"testvoiture", Command::kTestVoiture},
    {"soundregulate", Command::kSoundRegulate},
    {"govcm", Command::kGoVcm},
    {"closevcm", Command::kCloseVcm},
    {"exemplevcm", Command::kExempleVcm},
    {"closechronoscope", Command::kCloseChronoscope},
    {"gochronoscope1", Command::kGoChronoscope1},
    {"gochronoscope2", Command::kGoChronoscope2},
    {"soundtestchronoscope", Command::kSoundTestChronoscope},
    {"roundtestchronoscope", Command::kRoundTestChronoscope},
    {"golahy", Command::kGoLahy},
    {"closelahy", Command::kCloseLahy},
    {"refreshlahy", Command::kRefreshLahy},
    {"chronoscope", Command::kChronoscope},
    {"vcm", Command::kVcm},
    {"lahy", Command::kLahy},
    {"nouveaucandidat", Command::kNewCandidate},
    {"etatposte", Command::kStationState},
}};

// The command that the whole received text is, compared byte for byte and
// case-sensitively: surrounding blanks, a line end or two words in one text
// match nothing.
std::optional<Command> MatchCommand(const QByteArray& text);

// The word of a command, as it is sent.
QByteArray WordOf(Command command);

// The received text as the log shows it: printable bytes as they are (8-bit
// text in the Windows Western code page), control bytes and backslashes
// written out (\r, \n, \t, \0, \\, \xHH), so nothing in it is interpreted.
QString VisibleText(const QByteArray& text);

}  // namespace condora
