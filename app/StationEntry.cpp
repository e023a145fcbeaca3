// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The station's entry: parses the command line, creates the windows in their
// order, shows the main menu and runs the message loop until it is closed.

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/AdminCode.h"
#include "app/Main.h"
#include "app/Options.h"
#include "app/Station.h"
#include "app/StationLink.h"
#include "condora/Version.h"
#include "desktop/ProgramIcon.h"
#include "platform/PrimaryScreen.h"
#include "platform/ProgramConsole.h"
#include "platform/RealPlatform.h"
#include "platform/Termination.h"
#include "widgetkit/GuardedApplication.h"
#include "widgetkit/QtTranslations.h"
#include "widgetkit/ScreenFit.h"

namespace {

QStringList RawArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  return arguments;
}

int SetAdminCode() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  const QString code = QString::fromStdString(line);
  if (!condora::AdminCode::IsWellFormed(code)) {
    std::fputs("condora : le code administrateur doit avoir exactement quatre chiffres\n", stderr);
    return 2;
  }
  condora::AdminCode store(condora::AdminCode::DefaultStorePath());
  if (!store.Store(code)) {
    std::fprintf(stderr, "condora : impossible d’écrire %s\n",
                 qPrintable(QDir::toNativeSeparators(store.storePath())));
    return 1;
  }
  std::printf("condora : code administrateur enregistré dans %s\n",
              qPrintable(QDir::toNativeSeparators(store.storePath())));
  return 0;
}

// While the application object is being made, Qt's messages are held back:
// without a display, the platform plugin writes several lines and aborts.
// The station says so in one line and ends with status 2 instead; once the
// application exists, what was held back is written as it would have been.
std::vector<std::pair<QtMsgType, std::string>>& HeldMessages() {
  static std::vector<std::pair<QtMsgType, std::string>> held;
  return held;
}

void HoldStartupMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty() && wayland.isEmpty()) {
      std::fputs("condora : pas d’affichage : ni DISPLAY ni WAYLAND_DISPLAY n’est défini\n",
                 stderr);
    } else {
      std::fprintf(stderr, "condora : impossible d’ouvrir l’affichage %s\n",
                   (display.isEmpty() ? wayland : display).constData());
    }
    std::fflush(stderr);
    std::_Exit(2);
  }
  HeldMessages().emplace_back(type, message.toLocal8Bit().toStdString());
}

void ReleaseStartupMessages() {
  qInstallMessageHandler(nullptr);
  for (const auto& [type, text] : HeldMessages()) {
    const QMessageLogContext context;
    qt_message_output(type, context, QString::fromLocal8Bit(text.c_str()));
  }
  HeldMessages().clear();
}

}  // namespace

int main(int argc, char** argv) {
  condora::AttachToParentConsole();
  // The command line is judged before any window or display is needed.
  const condora::ParsedCommandLine parsed = condora::ParseCommandLine(RawArguments(argc, argv));
  if (!parsed.options) {
    std::fputs(qPrintable(parsed.output), parsed.outputIsError ? stderr : stdout);
    return parsed.exitCode;
  }
  if (parsed.options->setAdminCode) {
    return SetAdminCode();
  }
  condora::StationOptions options = *parsed.options;
  const condora::LinkPlan link = condora::PlanExaminerLink(
      options, condora::StoredLinkKeyFile(condora::AdminCode::DefaultStorePath()));
  if (!link.error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(link.error));
    return 2;
  }
  if (!link.notice.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(link.notice));
  }
  options.examinerKeyFile = link.keyFile;

  // On X11, a repaint must not wait for the server to finish reading a
  // shared-memory image: that round trip would fall between a stimulus and
  // its onset reading. The windows are small; plain uploads cost nothing.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
    qputenv("QT_XCB_NO_MITSHM", "1");
  }
  // The windows are laid out in fixed pixels: where the screen's scale would
  // make the largest of them taller than the screen, the station draws at a
  // smaller one. A scale asked for in QT_SCALE_FACTOR is taken as it is.
  if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
    if (const auto screen = condora::MeasurePrimaryScreen()) {
      const double scale = condora::StationScale(screen->workAreaPixels, screen->systemScale);
      if (scale < screen->systemScale) {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale / screen->systemScale));
      }
    }
  }
  qInstallMessageHandler(HoldStartupMessage);
  condora::GuardedApplication app(argc, argv);
  ReleaseStartupMessages();
  if (const QString problem = condora::LinkTlsProblem(link); !problem.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(problem));
    return 2;
  }
  QApplication::setApplicationName(QStringLiteral("condora"));
  QApplication::setApplicationVersion(QStringLiteral(CONDORA_VERSION));
  // Every window, box and prompt shows the station's icon; the desktop
  // matches the windows to the menu entry of that name.
  QApplication::setWindowIcon(condora::ProgramIcon(QStringLiteral("fr.condora.Station")));
  QGuiApplication::setDesktopFileName(QStringLiteral("fr.condora.Station"));
  // The password prompt's buttons and the system's boxes in French too.
  if (!condora::InstallQtTranslations(QLocale::system())) {
    std::fputs(
        "condora : traductions de Qt introuvables, ses boîtes de dialogue restent en "
        "anglais (paquet qt6-translations-l10n)\n",
        stderr);
  }

  condora::RealPlatform platform;
  platform.Install();
  platform.timingPriority().SetEnabled(options.timingPriority);
  app.SetPlatform(&platform);

  const condora::AdminCode adminCode(condora::AdminCode::DefaultStorePath());
  try {
    condora::Station station(platform, options, adminCode);
    station.form1().ServerSocket.SetKey(link.key);
    QString error;
    if (!station.Start(&error)) {
      std::fprintf(stderr, "condora : liaison de l’examinateur : %s\n", qPrintable(error));
      return 1;
    }
    // Asked to end by the system: close the main window, which ends the loop.
    condora::InstallTerminationHandler([&station] { station.form1().close(); });
    // Its saves are written before they are reported done, and it keeps no
    // records: once its windows are closed it has nothing left to write.
    condora::EndItselfAtEndOfSession();
    if (options.examinerLink) {
      if (link.key) {
        std::fprintf(stderr,
                     "condora : liaison de l’examinateur sécurisée par la clé d’empreinte %s\n",
                     qPrintable(link.key->Fingerprint()));
      }
      std::fprintf(stderr, "condora : liaison de l’examinateur à l’écoute sur le port %u\n",
                   unsigned(station.form1().ServerSocket.Port()));
    }
    return app.exec();
  } catch (...) {
    // An error during start-up: shown like any other, then the program ends.
    platform.ReportException(std::current_exception());
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    app.exec();
    return 1;
  }
}
