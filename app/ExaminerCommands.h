#pragma once

#include "link/Commands.h"

namespace condora {

class Station;

// Runs one examiner command on the station's windows.
void RunExaminerCommand(Station& station, Command command);

}  // namespace condora
