// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ConsoleOptions.h"

#include <QHostAddress>

#include "console/DatabaseTarget.h"

namespace condora::console {

namespace {

std::optional<int> ParsePort(const QString& text) {
  bool ok = false;
  const int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535 || text.startsWith(u'+') || text.trimmed() != text) {
    return std::nullopt;
  }
  return port;
}

std::optional<QDate> ParseDate(const QString& text) {
  const QDate date = QDate::fromString(text, Qt::ISODate);
  if (!date.isValid() || text.size() != 10) {
    return std::nullopt;
  }
  return date;
}

}  // namespace

std::optional<StationAddress> ParseStationOption(const QString& text, QString* error) {
  const qsizetype equals = text.indexOf(u'=');
  const qsizetype colon = text.lastIndexOf(u':');
  if (equals <= 0 || colon < equals) {
    *error = QStringLiteral("« %1 » n’est pas de la forme NOM=ADRESSE:PORT").arg(text);
    return std::nullopt;
  }
  StationAddress station;
  station.name = text.left(equals).trimmed();
  QString host = text.mid(equals + 1, colon - equals - 1);
  if (host.startsWith(u'[') && host.endsWith(u']')) {
    host = host.mid(1, host.size() - 2);
    if (QHostAddress(host).protocol() != QHostAddress::IPv6Protocol) {
      *error = QStringLiteral("« %1 » n’est pas une adresse IPv6").arg(host);
      return std::nullopt;
    }
  } else if (host.contains(u':')) {
    *error = QStringLiteral("une adresse IPv6 s’écrit entre crochets : NOM=[%1]:PORT").arg(host);
    return std::nullopt;
  }
  if (station.name.isEmpty() || host.isEmpty() || host.contains(u' ')) {
    *error = QStringLiteral("« %1 » n’est pas de la forme NOM=ADRESSE:PORT").arg(text);
    return std::nullopt;
  }
  const std::optional<int> port = ParsePort(text.mid(colon + 1));
  if (!port) {
    *error = QStringLiteral("« %1 » n’est pas un port (1 à 65535)").arg(text.mid(colon + 1));
    return std::nullopt;
  }
  station.host = host;
  station.port = *port;
  return station;
}

ParsedOptions ParseConsoleOptions(const QStringList& arguments) {
  ParsedOptions out;
  ConsoleOptions options;
  const auto fail = [&out](const QString& message) {
    out.error = QStringLiteral("condora-console : ") + message;
    out.options.reset();
    return out;
  };
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    QString option = arguments[i];
    std::optional<QString> inlineValue;
    if (option.startsWith(QStringLiteral("--")) && option.contains(u'=')) {
      inlineValue = option.mid(option.indexOf(u'=') + 1);
      option = option.left(option.indexOf(u'='));
    }
    // The value of an option: after '=', or the next argument.
    const auto value = [&](QString* into) {
      if (inlineValue) {
        *into = *inlineValue;
        return true;
      }
      if (i + 1 >= arguments.size()) {
        return false;
      }
      *into = arguments[++i];
      return true;
    };
    QString v;
    if (option == QStringLiteral("--help") || option == QStringLiteral("-h")) {
      if (inlineValue) {
        return fail(QStringLiteral("--help ne prend pas de valeur"));
      }
      options.help = true;
    } else if (option == QStringLiteral("--station")) {
      if (!value(&v)) {
        return fail(QStringLiteral("--station attend NOM=ADRESSE:PORT"));
      }
      QString error;
      const std::optional<StationAddress> station = ParseStationOption(v, &error);
      if (!station) {
        return fail(QStringLiteral("--station : ") + error);
      }
      for (const StationAddress& known : options.stations) {
        if (known.name == station->name) {
          return fail(
              QStringLiteral("--station : le nom « %1 » est donné deux fois").arg(station->name));
        }
      }
      options.stations.push_back(*station);
    } else if (option == QStringLiteral("--database")) {
      if (!value(&v) || v.isEmpty()) {
        return fail(QStringLiteral(
            "--database attend un fichier SQLite ou une adresse postgresql://hôte/base"));
      }
      if (!options.database.isEmpty()) {
        return fail(QStringLiteral("--database est donné deux fois"));
      }
      // Judged here, so that a mistyped address ends the program at once with
      // the options' status, before any window or records are opened.
      QString why;
      if (!DatabaseTarget::Parse(v, &why)) {
        return fail(QStringLiteral("--database : ") + why);
      }
      options.database = v;
    } else if (option == QStringLiteral("--export-csv")) {
      if (!value(&v) || v.isEmpty()) {
        return fail(QStringLiteral("--export-csv attend un dossier"));
      }
      options.exportCsvDir = v;
    } else if (option == QStringLiteral("--export-norms")) {
      if (!value(&v) || v.isEmpty()) {
        return fail(QStringLiteral("--export-norms attend un fichier CSV"));
      }
      options.exportNormsFile = v;
    } else if (option == QStringLiteral("--csv-point")) {
      if (inlineValue) {
        return fail(QStringLiteral("--csv-point ne prend pas de valeur"));
      }
      options.csvPoint = true;
    } else if (option == QStringLiteral("--from") || option == QStringLiteral("--to")) {
      if (!value(&v)) {
        return fail(option + QStringLiteral(" attend une date AAAA-MM-JJ"));
      }
      const std::optional<QDate> date = ParseDate(v);
      if (!date) {
        return fail(QStringLiteral("%1 : « %2 » n’est pas une date AAAA-MM-JJ").arg(option, v));
      }
      (option == QStringLiteral("--from") ? options.from : options.to) = date;
    } else if (option == QStringLiteral("--report")) {
      QString file;
      if (inlineValue || !value(&v) || !value(&file) || file.isEmpty()) {
        return fail(QStringLiteral("--report attend un numéro de séance et un fichier PDF"));
      }
      bool ok = false;
      const qint64 session = v.toLongLong(&ok);
      if (!ok || session <= 0) {
        return fail(QStringLiteral("--report : « %1 » n’est pas un numéro de séance").arg(v));
      }
      options.reportSession = session;
      options.reportFile = file;
    } else {
      return fail(QStringLiteral("option inconnue « %1 » (voir --help)").arg(arguments[i]));
    }
  }
  if ((options.from || options.to) && options.exportCsvDir.isEmpty()) {
    return fail(QStringLiteral("--from et --to ne vont qu’avec --export-csv"));
  }
  if (options.csvPoint && options.exportCsvDir.isEmpty() && options.exportNormsFile.isEmpty()) {
    return fail(QStringLiteral("--csv-point ne va qu’avec --export-csv ou --export-norms"));
  }
  if (options.from && options.to && *options.from > *options.to) {
    return fail(QStringLiteral("--from est après --to"));
  }
  out.options = options;
  return out;
}

QString ConsoleHelpText() {
  return QStringLiteral(
      "Usage : condora-console [OPTION]...\n"
      "Suit et pilote les postes d’un centre d’examen, et garde chaque résultat.\n"
      "\n"
      "  --station NOM=ADRESSE:PORT   ajoute un poste le temps de cette session\n"
      "                               (répétable ; IPv6 entre crochets : B=[::1]:1233)\n"
      "  --database FICHIER|URL       les dossiers : un fichier SQLite, ou une base\n"
      "                               partagée,\n"
      "                               postgresql://hôte[:port]/base[?user=nom] ;\n"
      "                               le mot de passe vient du fichier ~/.pgpass ou\n"
      "                               du fichier de service de libpq, jamais de la\n"
      "                               ligne de commande\n"
      "  --export-csv DOSSIER         écrit les résultats en CSV dans DOSSIER, puis\n"
      "                               s’arrête\n"
      "  --from AAAA-MM-JJ            avec --export-csv : séances de ce jour ou après\n"
      "  --to AAAA-MM-JJ              avec --export-csv : séances de ce jour ou avant\n"
      "  --export-norms FICHIER.csv   écrit les quantiles des normes locales (par\n"
      "                               score, tranche d’âge et permis), puis s’arrête\n"
      "  --csv-point                  avec --export-csv ou --export-norms : des\n"
      "                               virgules et un point décimal (pour les\n"
      "                               scripts) au lieu des points-virgules et des\n"
      "                               virgules décimales d’un tableur en français\n"
      "  --report SEANCE FICHIER.pdf  écrit le compte rendu de la séance, puis s’arrête\n"
      "  --help                       affiche cette aide, puis s’arrête\n"
      "\n"
      "Sans --database, les dossiers sont dans un fichier SQLite du dossier de\n"
      "données de l’utilisateur. Une option erronée est signalée sur une ligne,\n"
      "avec le code de sortie 2.\n");
}

}  // namespace condora::console
