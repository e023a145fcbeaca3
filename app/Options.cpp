// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "app/Options.h"

#include <QDir>
#include <QStandardPaths>

namespace condora {

bool HasConfigurationFolder() {
#ifdef Q_OS_WIN
  return true;
#else
  // The configuration folder is $XDG_CONFIG_HOME when it is an absolute
  // path, otherwise ~/.config; with neither, it would be "//.config".
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  return QDir::isAbsolutePath(config) || !qEnvironmentVariable("HOME").isEmpty();
#endif
}

QString DefaultSettingsPath() {
#ifdef Q_OS_WIN
  return QStringLiteral("c:\\param.ini");
#else
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/condora/param.ini");
#endif
}

QString HelpText() {
  return QStringLiteral(
             "Usage: condora [options]\n"
             "Condora driving-aptitude test station.\n"
             "\n"
             "Options:\n"
             "  --settings FILE              station settings file (default: %1)\n"
             "  --examiner-link              switch the examiner link on (off by default)\n"
             "  --examiner-port N            examiner link TCP port (default 1233; 0 picks a\n"
             "                               free port and prints it on standard error)\n"
             "  --examiner-allow ADDR[,ADDR...]\n"
             "                               console addresses accepted (default: loopback;\n"
             "                               0.0.0.0 stands for any IPv4 address, :: for\n"
             "                               any address); beyond loopback, the centre's\n"
             "                               key is needed\n"
             "  --examiner-key FILE          the centre's examiner-link key file: only a\n"
             "                               console holding the same key is served, and\n"
             "                               the link is encrypted (default: the key file\n"
             "                               of the settings window, if any)\n"
             "  --examiner-plain             with --examiner-allow and no key: the link in\n"
             "                               clear, which anyone on the network can drive\n"
             "  --no-timing-priority         run the timed tests without asking the system\n"
             "                               for real-time priority\n"
             "  --set-admin-code             read a four-digit administrator code from\n"
             "                               standard input, store its hash and exit\n"
             "  -h, --help                   show this help and exit\n")
      .arg(DefaultSettingsPath());
}

namespace {

ParsedCommandLine Fail(const QString& message) {
  ParsedCommandLine result;
  result.exitCode = 2;
  result.output = QStringLiteral("condora: ") + message + u'\n';
  result.outputIsError = true;
  return result;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
  StationOptions options;
  options.settingsPath = DefaultSettingsPath();

  for (int i = 1; i < arguments.size(); ++i) {
    QString name = arguments[i];
    std::optional<QString> inlineValue;
    if (name.startsWith(QStringLiteral("--")) && name.contains(u'=')) {
      inlineValue = name.section(u'=', 1);
      name = name.section(u'=', 0, 0);
    }
    // An option's value; one that begins with "--" is taken for the next
    // option, not a value (--settings --examiner-link names no file).
    bool valueIsOption = false;
    const auto value = [&]() -> std::optional<QString> {
      std::optional<QString> v;
      if (inlineValue) {
        v = inlineValue;
      } else if (i + 1 < arguments.size()) {
        v = arguments[++i];
      }
      if (v && v->startsWith(QStringLiteral("--"))) {
        valueIsOption = true;
        return std::nullopt;
      }
      return v;
    };
    const auto missing = [&](const QString& message) {
      return Fail(valueIsOption ? QStringLiteral("%1, not the option '%2'")
                                      .arg(message, inlineValue.value_or(arguments[i]))
                                : message);
    };
    const auto flag = [&]() { return !inlineValue.has_value(); };

    if (name == QStringLiteral("-h") || name == QStringLiteral("--help")) {
      ParsedCommandLine result;
      result.output = HelpText();
      return result;
    }
    if (name == QStringLiteral("--examiner-link") && flag()) {
      options.examinerLink = true;
    } else if (name == QStringLiteral("--no-timing-priority") && flag()) {
      options.timingPriority = false;
    } else if (name == QStringLiteral("--examiner-plain") && flag()) {
      options.examinerPlain = true;
    } else if (name == QStringLiteral("--examiner-key")) {
      const auto v = value();
      if (!v || v->isEmpty()) {
        return missing(QStringLiteral("--examiner-key needs a key file name"));
      }
      options.examinerKeyFile = *v;
    } else if (name == QStringLiteral("--set-admin-code") && flag()) {
      options.setAdminCode = true;
    } else if (name == QStringLiteral("--settings")) {
      const auto v = value();
      if (!v || v->isEmpty()) {
        return missing(QStringLiteral("--settings needs a file name"));
      }
      options.settingsPath = *v;
    } else if (name == QStringLiteral("--examiner-port")) {
      const auto v = value();
      bool ok = false;
      const uint port = v ? v->toUInt(&ok, 10) : 0;
      if (valueIsOption) {
        return missing(QStringLiteral("--examiner-port needs a port number from 0 to 65535"));
      }
      if (!v || !ok || port > 65535) {
        return Fail(QStringLiteral("--examiner-port needs a port number from 0 to 65535, not '%1'")
                        .arg(v.value_or(QString())));
      }
      options.examinerPort = quint16(port);
    } else if (name == QStringLiteral("--examiner-allow")) {
      const auto v = value();
      if (!v) {
        return missing(QStringLiteral("--examiner-allow needs a list of addresses"));
      }
      std::vector<QHostAddress> addresses;
      for (const QString& part : v->split(u',')) {
        QHostAddress address;
        if (!address.setAddress(part.trimmed())) {
          return Fail(QStringLiteral("--examiner-allow: '%1' is not an IP address").arg(part));
        }
        addresses.push_back(address);
      }
      options.examinerAllow = std::move(addresses);
    } else {
      return Fail(QStringLiteral("unknown option '%1' (see --help)").arg(arguments[i]));
    }
  }
  if (!HasConfigurationFolder()) {
    return Fail(
        QStringLiteral("neither HOME nor XDG_CONFIG_HOME is set: no folder for the settings and "
                       "the administrator code"));
  }
  ParsedCommandLine result;
  result.options = std::move(options);
  return result;
}

}  // namespace condora
