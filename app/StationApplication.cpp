/*
 * Wraps event delivery in a catch-all: an exception reaches the platform's report only once
 * SetPlatform() has run, and the event then counts as not handled.
 */
#include "app/StationApplication.h"

#include "platform/Platform.h"

namespace condora {

StationApplication::StationApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool StationApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (platform_ != nullptr) {
      platform_->ReportException(std::current_exception());
    }
    return false;
  }
}

}  // namespace condora
