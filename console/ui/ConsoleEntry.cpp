// The examiner console's entry.

#include <QApplication>

#include "console/report/ReportCommands.h"
#include "console/ui/ConsoleProgram.h"
#include "platform/ProgramConsole.h"
#include "platform/Termination.h"

int main(int argc, char** argv) {
  condora::AttachToParentConsole();
  return condora::console::RunConsole(
      argc, argv,
      [](condora::console::ConsoleProgram&) {
        // Asked to end by the system (a signal, the end of the user's
        // session): every window closes as if the examiner closed it, which
        // ends the loop.
        condora::InstallTerminationHandler([] { QApplication::closeAllWindows(); });
      },
      condora::report::RunReportCommand);
}
