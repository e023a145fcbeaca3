// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "app/ExaminerCommands.h"

#include "app/Station.h"
#include "tests/chronoscope/Chronoscope.h"
#include "tests/coordination/Voiture.h"
#include "tests/lahy/Unit6.h"
#include "tests/vcm/Unit5.h"

namespace condora {

// Each command calls the window operation it names, as the window's own
// buttons would, except that a start neither shows the window nor disables
// its start button.
void RunExaminerCommand(Station& station, Command command) {
  switch (command) {
    case Command::kVoiture:
      station.form2().ShowWindow();
      break;
    case Command::kGoVoiture:
      station.form2().StartRun();
      break;
    case Command::kCloseVoiture:
      station.form2().CloseTest();
      break;
    case Command::kTestVoiture:
      station.form2().StartRun();
      station.form2().ArmTrialEnd();
      break;
    case Command::kSoundRegulate:
      station.form2().ToggleSound();
      break;
    case Command::kGoVcm:
      station.form5().StartRun();
      break;
    case Command::kCloseVcm:
      station.form5().CloseTest();
      break;
    case Command::kExempleVcm:
      station.form5().ShowExample();
      break;
    case Command::kCloseChronoscope:
      station.form4().CloseTest();
      break;
    case Command::kGoChronoscope1:
      station.form4().StartRun(1);
      break;
    case Command::kGoChronoscope2:
      station.form4().StartRun(2);  // also hides the end picture
      break;
    case Command::kSoundTestChronoscope:
      station.form4().SoundTest();
      break;
    case Command::kRoundTestChronoscope:
      station.form4().VisualTest();
      break;
    case Command::kGoLahy:
      station.form6().StartRun();
      break;
    case Command::kCloseLahy:
      station.form6().CloseTest();
      break;
    case Command::kRefreshLahy:
      station.form6().RefreshTest();
      break;
    case Command::kChronoscope:
      station.form4().ShowWindow();
      break;
    case Command::kVcm:
      station.form5().ShowWindow();
      break;
    case Command::kLahy:
      station.form6().ShowTest();
      break;
    case Command::kNewCandidate:
      station.NewCandidate();
      break;
    case Command::kStationState:
      station.TellState();
      break;
  }
}

}  // namespace condora
