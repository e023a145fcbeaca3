#include "app/ExaminerCommands.h"

#include "app/Station.h"
#include "tests/chronoscope/Chronoscope.h"
#include "tests/coordination/Voiture.h"
#include "tests/lahy/Unit6.h"
#include "tests/vcm/Unit5.h"

namespace condora {

void RunExaminerCommand(Station& station, Command command) {
  switch (command) {
    case Command::kVoiture:
      station.form2().ShowWindow();
      break;
    case Command::kChronoscope:
      station.form4().ShowWindow();
      break;
    case Command::kVcm:
      station.form5().ShowWindow();
      break;
    case Command::kLahy:
      station.form6().ShowWindow();
      break;
    default:
      break;
  }
}

}  // namespace condora
