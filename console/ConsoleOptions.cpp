// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ConsoleOptions.h"

#include <QHostAddress>

#include "console/DatabaseTarget.h"

namespace condora::console {

namespace {

// Accepts 1 to 65535 written as bare digits. The two text tests are needed because toInt tolerates
// a leading plus sign and surrounding spaces: "+80" and " 80" convert to 80 but are refused here,
// while "12x" already fails the conversion.
std::optional<int> ParsePort(const QString& text) {
  bool ok = false;
  const int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535 || text.startsWith(u'+') || text.trimmed() != text) {
    return std::nullopt;
  }
  return port;
}

// Takes only a real calendar day in the ten-character form YYYY-MM-DD. The length test refuses a
// text that carries more after the date, such as "2026-01-01T08:00", whatever fromString makes of
// it; "2026-13-01" has the right length but gives an invalid date.
std::optional<QDate> ParseDate(const QString& text) {
  const QDate date = QDate::fromString(text, Qt::ISODate);
  if (!date.isValid() || text.size() != 10) {
    return std::nullopt;
  }
  return date;
}

}  // namespace

// Splits at the first '=' and the last ':', so an IPv6 host keeps its own colons. In
// "B=[::1]:4000" these are at 1 and 7: the name is "B", the host part "[::1]" and the port "4000".
// `error` must point to a string, since it is written without a test on each refusal; on success
// it is left as it was.
std::optional<StationAddress> ParseStationOption(const QString& text, QString* error) {
  const qsizetype equals = text.indexOf(u'=');
  const qsizetype colon = text.lastIndexOf(u':');
  // Position 0 for '=' means an empty name and -1 means no '=' at all. A missing ':' is also -1,
  // hence less than `equals`, so the same comparison covers "A=host" and a colon found only in the
  // name.
  if (equals <= 0 || colon < equals) {
    *error = QStringLiteral("« %1 » n’est pas de la forme NOM=ADRESSE:PORT").arg(text);
    return std::nullopt;
  }
  StationAddress station;
  station.name = text.left(equals).trimmed();
  QString host = text.mid(equals + 1, colon - equals - 1);
  // Brackets are allowed around an IPv6 address only and are dropped from the stored host, so
  // "[::1]" becomes "::1". "[zz]", "[]" and a bracketed IPv4 address are all refused by the
  // protocol test.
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
  // Catches what the first position test lets through: " =h:1" has its '=' at 1 but a name that
  // trims to nothing, and "A=:1233" has an empty host. The name is trimmed but the host is not, so
  // a space around the host is an error.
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

// Reads the arguments from left to right into `options` and stops at the first error. Rules that
// tie several options together wait until the loop is over, so the order in which options are
// given does not matter to them. On return either `options` is set and `error` is empty, or
// `options` is empty and `error` holds the line to show.
ParsedOptions ParseConsoleOptions(const QStringList& arguments) {
  ParsedOptions out;
  ConsoleOptions options;
  // Each refusal goes through here, which gives the message its program prefix and makes sure no
  // options are returned with it.
  const auto fail = [&out](const QString& message) {
    out.error = QStringLiteral("condora-console : ") + message;
    out.options.reset();
    return out;
  };
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    QString option = arguments[i];
    std::optional<QString> inlineValue;
    // Cuts at the first '=' only, so "--station=B=[::1]:4000" gives the option "--station" and the
    // value "B=[::1]:4000". An argument without the two dashes is not cut: "-h=1" stays whole and
    // ends as an unknown option.
    if (option.startsWith(QStringLiteral("--")) && option.contains(u'=')) {
      inlineValue = option.mid(option.indexOf(u'=') + 1);
      option = option.left(option.indexOf(u'='));
    }
    // The value of an option: after '=', or the next argument.
    const auto value = [&](QString* into) {
      // The inline value is not used up by reading it: a second call for the same option would
      // return the same text again. Options that need two values therefore refuse the '=' form.
      if (inlineValue) {
        *into = *inlineValue;
        return true;
      }
      // Advancing `i` here, through the captured reference, keeps the loop from reading the value
      // as an option on its next turn. The argument is taken as it stands, even when it begins
      // with dashes.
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
      // Help does not end the reading, so a wrong option elsewhere on the line is still reported
      // as an error.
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
      // Names are compared after ParseStationOption has trimmed them, and with case: "A" and "A "
      // clash, "A" and "a" do not. Two names may share the same address and port.
      for (const StationAddress& known : options.stations) {
        if (known.name == station->name) {
          return fail(
              QStringLiteral("--station : le nom « %1 » est donné deux fois").arg(station->name));
        }
      }
      options.stations.push_back(*station);
    } else if (option == QStringLiteral("--database")) {
      // The empty test is for "--database=", where value() succeeds with an empty text. Refusing
      // it here lets an empty `database` mean "not given", which the duplicate test below relies
      // on. The file options that follow use the same convention.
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
    } else if (option == QStringLiteral("--examiner-key") ||
               option == QStringLiteral("--new-examiner-key")) {
      // Both key options share this branch; `option` puts the one actually typed in the message,
      // and the comparison below chooses the field to fill.
      if (!value(&v) || v.isEmpty()) {
        return fail(option + QStringLiteral(" attend un fichier de clé"));
      }
      (option == QStringLiteral("--examiner-key") ? options.examinerKeyFile
                                                  : options.newExaminerKeyFile) = v;
    } else if (option == QStringLiteral("--export-norms")) {
      if (!value(&v) || v.isEmpty()) {
        return fail(QStringLiteral("--export-norms attend un fichier CSV"));
      }
      options.exportNormsFile = v;
    } else if (option == QStringLiteral("--export-journal")) {
      if (!value(&v) || v.isEmpty()) {
        return fail(QStringLiteral("--export-journal attend un fichier CSV"));
      }
      options.exportJournalFile = v;
    } else if (option == QStringLiteral("--export-candidate")) {
      QString dir;
      // The order of the tests matters: each value() call consumes one argument, first the file
      // number, then the folder. With "--export-candidate F-12" and nothing after it, the second
      // call fails and the message asks for both.
      if (inlineValue || !value(&v) || !value(&dir) || v.trimmed().isEmpty() || dir.isEmpty()) {
        return fail(QStringLiteral("--export-candidate attend un numéro de dossier et un dossier"));
      }
      options.exportCandidateNumber = v.trimmed();
      options.exportCandidateDir = dir;
    } else if (option == QStringLiteral("--erase-candidate")) {
      // The number is tested and kept trimmed, so one made only of spaces is refused here and
      // cannot pass later for an option that was not given.
      if (!value(&v) || v.trimmed().isEmpty()) {
        return fail(QStringLiteral("--erase-candidate attend un numéro de dossier"));
      }
      options.eraseCandidateNumber = v.trimmed();
    } else if (option == QStringLiteral("--yes")) {
      // A flag with a value is an error rather than ignored, so "--yes=no" cannot count as a
      // confirmation.
      if (inlineValue) {
        return fail(QStringLiteral("--yes ne prend pas de valeur"));
      }
      options.yes = true;
    } else if (option == QStringLiteral("--csv-point")) {
      if (inlineValue) {
        return fail(QStringLiteral("--csv-point ne prend pas de valeur"));
      }
      options.csvPoint = true;
    } else if (option == QStringLiteral("--from") || option == QStringLiteral("--to")) {
      // An empty value needs no test of its own, because ParseDate refuses it and the message then
      // quotes it.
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
      // Two values again, so the '=' form is refused and the arguments are consumed in order:
      // session number, then file.
      if (inlineValue || !value(&v) || !value(&file) || file.isEmpty()) {
        return fail(QStringLiteral("--report attend un numéro de séance et un fichier PDF"));
      }
      bool ok = false;
      const qint64 session = v.toLongLong(&ok);
      // Session numbers start at 1. Text such as "douze", and a number too large for 64 bits, fail
      // through `ok`; zero and negative numbers fail the comparison.
      if (!ok || session <= 0) {
        return fail(QStringLiteral("--report : « %1 » n’est pas un numéro de séance").arg(v));
      }
      options.reportSession = session;
      options.reportFile = file;
    } else {
      // Quotes the argument as typed, '=' part included. No value has been read in this branch, so
      // `i` still points to it.
      return fail(QStringLiteral("option inconnue « %1 » (voir --help)").arg(arguments[i]));
    }
  }
  // From here on the options are judged together. A date bound needs one of the two exports that
  // filter by day; either one is enough.
  if ((options.from || options.to) && options.exportCsvDir.isEmpty() &&
      options.exportJournalFile.isEmpty()) {
    return fail(QStringLiteral("--from et --to ne vont qu’avec --export-csv ou --export-journal"));
  }
  // Erasing cannot be undone, so the number alone is refused. The next test is its mirror: the
  // confirmation is refused when there is nothing to confirm.
  if (!options.eraseCandidateNumber.isEmpty() && !options.yes) {
    return fail(QStringLiteral(
        "--erase-candidate efface le candidat et tout ce qui est gardé de lui, sans retour : "
        "ajoutez --yes pour le confirmer"));
  }
  if (options.yes && options.eraseCandidateNumber.isEmpty()) {
    return fail(QStringLiteral("--yes ne va qu’avec --erase-candidate"));
  }
  // Counts the commands asked for, with one entry for each kind. Creating a new examiner key is
  // not counted, so it can accompany any of them.
  const int commands =
      int(!options.exportCsvDir.isEmpty()) + int(options.reportSession.has_value()) +
      int(!options.exportNormsFile.isEmpty()) + int(!options.exportJournalFile.isEmpty()) +
      int(!options.exportCandidateNumber.isEmpty()) + int(!options.eraseCandidateNumber.isEmpty());
  // The CSV, norms and report exports may be combined, so a count of 3 made of these passes. As
  // soon as the journal, the candidate export or the erasure is among them, 2 is already too many:
  // "--export-journal j.csv --report 1 r.pdf" is refused.
  if (commands > 1 &&
      (!options.exportJournalFile.isEmpty() || !options.exportCandidateNumber.isEmpty() ||
       !options.eraseCandidateNumber.isEmpty())) {
    return fail(QStringLiteral(
        "--export-journal, --export-candidate et --erase-candidate se donnent seuls"));
  }
  if (options.csvPoint && options.exportCsvDir.isEmpty() && options.exportNormsFile.isEmpty()) {
    return fail(QStringLiteral("--csv-point ne va qu’avec --export-csv ou --export-norms"));
  }
  // Equal dates pass and select a single day. Both optionals are tested before they are
  // dereferenced, as a range may be open at either end.
  if (options.from && options.to && *options.from > *options.to) {
    return fail(QStringLiteral("--from est après --to"));
  }
  // The result receives its options only here, once each test has passed.
  out.options = options;
  return out;
}

// The tests hold this text to several rules: each option must be named, no line may exceed 80
// characters, and apart from the option --station the machine is called "poste". The exit status
// in the last line must agree with kBadOptionsExitStatus.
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
      "  --from AAAA-MM-JJ            avec --export-csv : séances de ce jour ou après ;\n"
      "                               et avec --export-journal : actions de ce jour ou\n"
      "                               après\n"
      "  --to AAAA-MM-JJ              avec --export-csv : séances de ce jour ou avant ;\n"
      "                               et avec --export-journal : actions de ce jour ou\n"
      "                               avant\n"
      "  --export-norms FICHIER.csv   écrit les quantiles des normes locales (par\n"
      "                               score, tranche d’âge et permis), puis s’arrête\n"
      "  --csv-point                  avec --export-csv ou --export-norms : des\n"
      "                               virgules et un point décimal (pour les\n"
      "                               scripts) au lieu des points-virgules et des\n"
      "                               virgules décimales d’un tableur en français\n"
      "  --report SEANCE FICHIER.pdf  écrit le compte rendu de la séance, puis s’arrête\n"
      "  --examiner-key FICHIER       la clé de la liaison du centre : la console ne\n"
      "                               suit que les postes qui la détiennent, et la\n"
      "                               liaison est chiffrée (sinon celle des réglages)\n"
      "  --new-examiner-key FICHIER   crée une nouvelle clé de la liaison dans\n"
      "                               FICHIER (lisible par son seul propriétaire),\n"
      "                               puis s’arrête\n"
      "  --export-journal FICHIER.csv écrit le journal de ce qui a été fait des\n"
      "                               dossiers (avec --from et --to : de ces jours),\n"
      "                               puis s’arrête\n"
      "  --export-candidate DOSSIER_CANDIDAT RÉPERTOIRE\n"
      "                               écrit dans RÉPERTOIRE tout ce que le centre garde\n"
      "                               du candidat à ce numéro de dossier, puis s’arrête\n"
      "  --erase-candidate DOSSIER_CANDIDAT --yes\n"
      "                               efface le candidat, ses séances, leurs comptes\n"
      "                               rendus et leur trace dans les fichiers des\n"
      "                               dossiers, puis s’arrête\n"
      "  --help                       affiche cette aide, puis s’arrête\n"
      "\n"
      "Sans --database, les dossiers sont dans un fichier SQLite du dossier de\n"
      "données de l’utilisateur. Une option erronée est signalée sur une ligne,\n"
      "avec le code de sortie 2.\n");
}

}  // namespace condora::console
