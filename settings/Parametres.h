#pragma once

#include <QString>

#include "app/StationWindow.h"

namespace condora {

class InputChannels;
class Platform;

// "Condora Parametres": the administrator's settings and calibration window.
class TForm3 : public StationWindow {
 public:
  TForm3(Platform& platform, const QString& settingsPath, InputChannels& channels);
  ~TForm3() override;

 private:
  Platform& platform_;
  QString settingsPath_;
  InputChannels& channels_;
};

}  // namespace condora
