// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/StationSettings.h"

#include <vector>

#include "settings/IniFile.h"

namespace condora {

namespace {

// The settings window's name for each field, as its label reads.
// clang-format off
const std::array<const char16_t*, kSettingCount> kFieldNames = {
    u"IP Serveur", u"Port Serveur", u"COM USB",
    u"Manette 1 (Laly)", u"Manette 2 (Laly)",
    u"Bouton 1 (voiture 1)", u"Bouton 2 (voiture 2)",
    u"Pedale (Chronoscope)", u"Manette (Chronoscope)",
    u"Manette 1 (Laly) Min", u"Manette 1 (Laly) Max",
    u"Manette 2 (Laly) Min", u"Manette 2 (Laly) Max",
    u"Bouton 1 (voiture 1) Min", u"Bouton 1 (voiture 1) Max",
    u"Bouton 2 (voiture 2) Min", u"Bouton 2 (voiture 2) Max",
    u"Attenuation Lahy", u"Attenuation Voitures",
};
// clang-format on

QString DescribeRefusedValue(const IniValueError& error, const StationSettingsTexts& texts) {
  // error.index() counts within the list handed to IniFile::Write. SaveStationSettings adds one
  // entry per row in row order, so the same number picks the field's name here and its text in the
  // kTooLong case.
  const QString field = QString::fromUtf16(kFieldNames[error.index()]);
  QString problem;
  switch (error.kind()) {
    case IniValueError::kLineBreak:
      problem = QStringLiteral("un retour \u00e0 la ligne");
      break;
    case IniValueError::kCharacter: {
      const char32_t character = error.character();
      // The code is padded to at least four digits and never cut: U+2603 shows as 2603, and
      // U+1F600, a pair of UTF-16 units, as the single code 1F600.
      problem =
          QStringLiteral("le caract\u00e8re \u00ab %1 \u00bb (U+%2)")
              .arg(QString::fromUcs4(&character, 1),
                   QString::number(uint(error.character()), 16).toUpper().rightJustified(4, u'0'));
      break;
    }
    case IniValueError::kTooLong:
      problem = QStringLiteral("%1 caract\u00e8res, plus que les %2 qu'une valeur peut avoir")
                    .arg(texts[error.index()].size())
                    .arg(IniFile::kMaxValueLength);
      break;
  }
  // Both texts go in through one arg call, so a percent sign brought in by the refused character
  // is not taken for a place marker.
  return QStringLiteral(
             "Le champ \u00ab %1 \u00bb contient %2 : le fichier de "
             "param\u00e8tres "
             "ne peut pas le garder. Rien n'a \u00e9t\u00e9 enregistr\u00e9.")
      .arg(field, problem);
}

}  // namespace

StationSettingsTexts LoadStationSettings(const IniFile& file) {
  // The file is read once, before the loop, so all the values come from the same state of it even
  // if another process replaces it meanwhile.
  const IniDocument document = file.Load();
  StationSettingsTexts texts;
  for (std::size_t i = 0; i < kStationSettings.size(); ++i) {
    const SettingKey& setting = kStationSettings[i];
    const QString section = QString::fromLatin1(setting.section);
    const QString key = QString::fromLatin1(setting.key);
    const QString defaultValue = QString::fromLatin1(setting.defaultValue);
    const std::optional<QString> stored = document.Find(section, key);
    if (setting.type == SettingKey::kInteger) {
      // A missing key and a stored text that is no integer both end as nullopt and take the
      // default: port=abc gives 1855. Going through a number also normalises the text, so 07 comes
      // back as 7.
      const std::optional<int> number = stored ? ParseIniInteger(*stored) : std::nullopt;
      texts[i] = QString::number(number.value_or(defaultValue.toInt()));
    } else {
      texts[i] = stored.value_or(defaultValue);
    }
  }
  return texts;
}

void SaveStationSettings(IniFile& file, const StationSettingsTexts& texts) {
  // Keep one entry per row, in row order: DescribeRefusedValue uses the refused entry's index as a
  // row number.
  std::vector<IniAssignment> writes;
  writes.reserve(kStationSettings.size());
  for (std::size_t i = 0; i < kStationSettings.size(); ++i) {
    const SettingKey& setting = kStationSettings[i];
    writes.push_back(IniAssignment{QString::fromLatin1(setting.section),
                                   QString::fromLatin1(setting.key), texts[i]});
  }
  // Only a refused value is reworded here. Whatever else Write throws, such as an exception from a
  // write probe, reaches the caller unchanged.
  try {
    file.Write(writes);
  } catch (const IniValueError& error) {
    throw IniFileError(file.path(), DescribeRefusedValue(error, texts));
  }
}

}  // namespace condora
