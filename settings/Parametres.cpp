#include "settings/Parametres.h"

#include "app/Style.h"

namespace condora {

TForm3::TForm3(Platform& platform, const QString& settingsPath, InputChannels& channels)
    : platform_(platform), settingsPath_(settingsPath), channels_(channels) {
  SetUpWindow(this, QStringLiteral("Condora Parametres"), 549, 353);
  move(294, 236);
}

TForm3::~TForm3() = default;

}  // namespace condora
