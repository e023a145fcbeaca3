#include "settings/StationSettings.h"

#include "settings/IniFile.h"

namespace condora {

StationSettingsTexts LoadStationSettings(const IniFile& file) {
  StationSettingsTexts texts;
  for (std::size_t i = 0; i < kStationSettings.size(); ++i) {
    const SettingKey& setting = kStationSettings[i];
    const QString section = QString::fromLatin1(setting.section);
    const QString key = QString::fromLatin1(setting.key);
    const QString defaultValue = QString::fromLatin1(setting.defaultValue);
    if (setting.type == SettingKey::kInteger) {
      texts[i] = QString::number(file.ReadInteger(section, key, defaultValue.toInt()));
    } else {
      texts[i] = file.ReadString(section, key, defaultValue);
    }
  }
  return texts;
}

void SaveStationSettings(IniFile& file, const StationSettingsTexts& texts) {
  for (std::size_t i = 0; i < kStationSettings.size(); ++i) {
    const SettingKey& setting = kStationSettings[i];
    file.WriteString(QString::fromLatin1(setting.section), QString::fromLatin1(setting.key),
                     texts[i]);
  }
}

}  // namespace condora
