// The examiner console's entry.

#include "console/report/ReportCommands.h"
#include "console/ui/ConsoleProgram.h"

int main(int argc, char** argv) {
  return condora::console::RunConsole(argc, argv, {}, condora::report::RunReportCommand);
}
