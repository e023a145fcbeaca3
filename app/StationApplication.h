#pragma once

#include <QApplication>

namespace condora {

class Platform;

// The application object: an exception that escapes an event handler is
// shown in the standard error box and the message loop carries on.
class StationApplication : public QApplication {
 public:
  StationApplication(int& argc, char** argv);
  void SetPlatform(Platform* platform) { platform_ = platform; }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  Platform* platform_ = nullptr;
};

}  // namespace condora
