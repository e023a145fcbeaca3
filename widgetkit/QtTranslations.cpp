// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <utility>

namespace condora {

namespace {

// The few texts of Qt's own dialogs that its French catalogue leaves in
// English (the file dialog's "Folder" in its type column, among others).
class MissingQtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) {
      return QString();
    }
    static const std::pair<const char*, const char*> kTexts[] = {
        {"Folder", "Dossier"},      {"Drive", "Lecteur"}, {"Unknown", "Inconnu"},
        {"File Folder", "Dossier"}, {"Alias", "Alias"},   {"Shortcut", "Raccourci"}};
    for (const auto& [english, french] : kTexts) {
      if (qstrcmp(source, english) == 0) {
        return QString::fromUtf8(french);
      }
    }
    return QString();
  }
};

}  // namespace

bool InstallQtTranslations(const QLocale& system) {
  const QLocale locale =
      system.language() == QLocale::French ? system : QLocale(QLocale::French, QLocale::France);
  // Owned by the application, which keeps it for its life.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  // The catalogue first; the texts it lacks after it, asked only for those.
  return QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance())) &&
         QCoreApplication::installTranslator(translator);
}

}  // namespace condora
