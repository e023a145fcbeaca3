// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "app/Options.h"

#include <QDir>
#include <QStandardPaths>

namespace condora {

// Turns the command line into either a set of station options or a text to print with an exit
// code. ParseCommandLine starts from the defaults, walks the arguments once from left to right and
// returns at the first error or help request, so the options are handed out only when the whole
// line was accepted. Refusals go through Fail, which gives them one shape: status 2, on standard
// error. The configuration folder is checked after the loop, so --help and mistyped options are
// answered even without one.
bool HasConfigurationFolder() {
#ifdef Q_OS_WIN
  return true;
#else
  // The configuration folder is $XDG_CONFIG_HOME when it is an absolute
  // path, otherwise ~/.config; with neither, it would be "//.config".
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset: "relative/path" without HOME gives false, while
  // "/tmp/config" is enough by itself.
  return QDir::isAbsolutePath(config) || !qEnvironmentVariable("HOME").isEmpty();
#endif
}

QString DefaultSettingsPath() {
#ifdef Q_OS_WIN
  return QStringLiteral("c:\\param.ini");
#else
  // GenericConfigLocation adds no application name of its own, so the "condora" folder has to be
  // part of the suffix.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/condora/param.ini");
#endif
}

QString HelpText() {
  // The text holds a single %1, filled with this user's default path; a further marker would need
  // its own arg().
  return QStringLiteral(
             "Usage : condora [OPTION]...\n"
             "Station de tests psychotechniques d’aptitude à la conduite.\n"
             "\n"
             "  --settings FICHIER           fichier de réglages de la station\n"
             "                               (par défaut : %1)\n"
             "  --examiner-link              ouvre la liaison avec la console de\n"
             "                               l’examinateur (fermée par défaut)\n"
             "  --examiner-port N            port TCP de la liaison (par défaut 1233 ; 0 en\n"
             "                               prend un libre, écrit sur la sortie d’erreur)\n"
             "  --examiner-allow ADRESSE[,ADRESSE...]\n"
             "                               adresses des consoles admises (par défaut : la\n"
             "                               machine elle-même ; 0.0.0.0 : toute adresse\n"
             "                               IPv4, :: : toute adresse) ; au-delà de la\n"
             "                               machine, la clé du centre est nécessaire\n"
             "  --examiner-key FICHIER       le fichier de clé de la liaison du centre :\n"
             "                               seule une console qui a la même clé est\n"
             "                               servie, et la liaison est chiffrée (par\n"
             "                               défaut : celui de la fenêtre des réglages)\n"
             "  --examiner-plain             avec --examiner-allow et sans clé : la liaison\n"
             "                               en clair, que n’importe qui sur le réseau peut\n"
             "                               piloter\n"
             "  --no-timing-priority         passe les tests chronométrés sans demander au\n"
             "                               système la priorité temps réel\n"
             "  --set-admin-code             lit un code administrateur de quatre chiffres\n"
             "                               sur l’entrée standard, en garde l’empreinte,\n"
             "                               puis s’arrête\n"
             "  -h, --help                   affiche cette aide, puis s’arrête\n"
             "\n"
             "Une option erronée est signalée sur une ligne, avec le code de sortie 2.\n")
      .arg(DefaultSettingsPath());
}

namespace {

// Leaves options unset, which is how the caller tells a refusal from a start. The message comes
// without a line break, since one is added here.
ParsedCommandLine Fail(const QString& message) {
  ParsedCommandLine result;
  result.exitCode = 2;
  result.output = QStringLiteral("condora : ") + message + u'\n';
  result.outputIsError = true;
  return result;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
  StationOptions options;
  options.settingsPath = DefaultSettingsPath();

  // Index 0 is the program's name. The body also moves i, when an option takes its value from the
  // next argument.
  for (int i = 1; i < arguments.size(); ++i) {
    QString name = arguments[i];
    std::optional<QString> inlineValue;
    if (name.startsWith(QStringLiteral("--")) && name.contains(u'=')) {
      // Everything after the first '=' is the value, so "--settings=a=b" gives "a=b". It is read
      // before the name is cut, because the cut drops it. "--settings=" gives a value that is
      // present but empty.
      inlineValue = name.section(u'=', 1);
      name = name.section(u'=', 0, 0);
    }
    // An option's value; one that begins with "--" is taken for the next
    // option, not a value (--settings --examiner-link names no file).
    bool valueIsOption = false;
    // To be called once per option at most, as it may consume an argument. It gives nothing when
    // no argument follows or when the value begins with "--"; valueIsOption tells the two apart. A
    // single dash passes, so "-1" reaches the port's own check.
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
      // After a separate value was consumed, arguments[i] is that value, not the option that
      // wanted it. Both markers are filled in one arg() call, so a "%1" typed by the user is not
      // replaced in turn.
      return Fail(valueIsOption ? QStringLiteral("%1, et non l’option « %2 »")
                                      .arg(message, inlineValue.value_or(arguments[i]))
                                : message);
    };
    // A flag given a value fails this test and falls through the whole chain:
    // "--examiner-link=yes" ends as an unknown option, quoted in full.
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
        return missing(QStringLiteral("--examiner-key attend un nom de fichier de clé"));
      }
      options.examinerKeyFile = *v;
    } else if (name == QStringLiteral("--set-admin-code") && flag()) {
      options.setAdminCode = true;
    } else if (name == QStringLiteral("--settings")) {
      const auto v = value();
      if (!v || v->isEmpty()) {
        return missing(QStringLiteral("--settings attend un nom de fichier"));
      }
      options.settingsPath = *v;
    } else if (name == QStringLiteral("--examiner-port")) {
      const auto v = value();
      bool ok = false;
      const uint port = v ? v->toUInt(&ok, 10) : 0;
      // Comes before the general check, because v is empty here too and the other message would
      // quote nothing instead of the option found.
      if (valueIsOption) {
        return missing(QStringLiteral("--examiner-port attend un numéro de port de 0 à 65535"));
      }
      // The range is checked before the narrowing to quint16, where 70000 would wrap to 4464.
      // Text, a minus sign or an overflow leave ok false.
      if (!v || !ok || port > 65535) {
        return Fail(
            QStringLiteral("--examiner-port attend un numéro de port de 0 à 65535, et non « %1 »")
                .arg(v.value_or(QString())));
      }
      options.examinerPort = quint16(port);
    } else if (name == QStringLiteral("--examiner-allow")) {
      const auto v = value();
      if (!v) {
        return missing(QStringLiteral("--examiner-allow attend une liste d’adresses"));
      }
      std::vector<QHostAddress> addresses;
      for (const QString& part : v->split(u',')) {
        QHostAddress address;
        if (!address.setAddress(part.trimmed())) {
          return Fail(
              QStringLiteral("--examiner-allow : « %1 » n’est pas une adresse IP").arg(part));
        }
        addresses.push_back(address);
      }
      options.examinerAllow = std::move(addresses);
    } else {
      return Fail(QStringLiteral("option inconnue « %1 » (voir --help)").arg(arguments[i]));
    }
  }
  // Asked even when --settings names a file, since the administrator code needs the folder as
  // well.
  if (!HasConfigurationFolder()) {
    return Fail(
        QStringLiteral("ni HOME ni XDG_CONFIG_HOME n’est défini : pas de dossier pour les "
                       "réglages et le code administrateur"));
  }
  ParsedCommandLine result;
  result.options = std::move(options);
  return result;
}

}  // namespace condora
