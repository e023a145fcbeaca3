// The examiner console's entry: reads the command line, opens the records,
// shows the station list and runs the message loop until it is closed.

#include <QApplication>

#include "console/connection/TcpLinkSocket.h"
#include "console/tracking/Centre.h"
#include "console/ui/StationListWindow.h"
#include "platform/RealPlatform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("condora-console"));
  condora::RealPlatform platform;
  condora::console::Centre centre(
      platform, [] { return std::make_unique<condora::console::TcpLinkSocket>(); });
  condora::console::StationListWindow window(platform, centre);
  centre.Add({QStringLiteral("Poste 1"), QStringLiteral("127.0.0.1"), 1233, false});
  centre.Add({QStringLiteral("Poste 2"), QStringLiteral("127.0.0.2"), 1233, false});
  window.show();
  return app.exec();
}
