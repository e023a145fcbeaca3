// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ConsoleOptions.h"

#include <gtest/gtest.h>

namespace condora::console {
namespace {

// Reads one long command line and checks the field each option fills, then tries the commands that
// must be given alone in separate calls, since ParseConsoleOptions would refuse them in the first
// one.
TEST(ConsoleOptions, ReadsEveryOption) {
  // Mixes values after '=' with values in the next argument, and repeats --station. It also asks
  // for the CSV, report and norms exports at once, which shows that these three may be combined.
  const ParsedOptions parsed = ParseConsoleOptions(
      {"--station", "Poste 1=192.168.1.20:1233", "--station=B=[::1]:4000", "--database",
       "postgresql://db.centre/condora?user=examen", "--export-csv", "/tmp/out", "--from",
       "2026-01-01", "--to=2026-12-31", "--report", "12", "rapport.pdf", "--export-norms",
       "normes.csv", "--examiner-key", "centre.key", "--new-examiner-key=neuve.key",
       "--csv-point"});
  // An ASSERT, because the lines below dereference the optional; on failure the test stops here
  // and prints the parser's message.
  ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
  const ConsoleOptions& o = *parsed.options;
  ASSERT_EQ(o.stations.size(), 2u);
  EXPECT_EQ(o.stations[0], (StationAddress{"Poste 1", "192.168.1.20", 1233}));
  // The brackets belong to the command line's notation, so the stored host is without them.
  EXPECT_EQ(o.stations[1], (StationAddress{"B", "::1", 4000}));
  EXPECT_EQ(o.database, QStringLiteral("postgresql://db.centre/condora?user=examen"));
  EXPECT_EQ(o.exportCsvDir, QStringLiteral("/tmp/out"));
  EXPECT_EQ(o.from, QDate(2026, 1, 1));
  EXPECT_EQ(o.to, QDate(2026, 12, 31));
  EXPECT_EQ(o.reportSession, 12);
  EXPECT_EQ(o.reportFile, QStringLiteral("rapport.pdf"));
  EXPECT_EQ(o.exportNormsFile, QStringLiteral("normes.csv"));
  EXPECT_EQ(o.examinerKeyFile, QStringLiteral("centre.key"));
  EXPECT_EQ(o.newExaminerKeyFile, QStringLiteral("neuve.key"));
  EXPECT_TRUE(o.csvPoint);
  EXPECT_FALSE(o.help);
  // An empty command line is valid and leaves each option at its default.
  EXPECT_TRUE(ParseConsoleOptions({}).options);
  EXPECT_FALSE(ParseConsoleOptions({}).options->csvPoint) << "a French spreadsheet's form";
  EXPECT_TRUE(ParseConsoleOptions({"--help"}).options->help);

  // The commands that take one candidate, or the journal, go alone.
  const ConsoleOptions journal =
      *ParseConsoleOptions({"--export-journal", "j.csv", "--from", "2026-01-01"}).options;
  EXPECT_EQ(journal.exportJournalFile, QStringLiteral("j.csv"));
  // One date bound is enough, and the journal export accepts it without --export-csv.
  EXPECT_EQ(journal.from, QDate(2026, 1, 1));
  EXPECT_TRUE(journal.batch());
  const ConsoleOptions file =
      *ParseConsoleOptions({"--export-candidate", "F-12", "/tmp/f"}).options;
  EXPECT_EQ(file.exportCandidateNumber, QStringLiteral("F-12"));
  EXPECT_EQ(file.exportCandidateDir, QStringLiteral("/tmp/f"));
  const ConsoleOptions erase = *ParseConsoleOptions({"--erase-candidate", "F-12", "--yes"}).options;
  EXPECT_EQ(erase.eraseCandidateNumber, QStringLiteral("F-12"));
  EXPECT_TRUE(erase.yes && erase.batch());
}

// Each bad command line gets one line naming what is wrong.
TEST(ConsoleOptions, BadValuesGetOneLine) {
  // `mentions` is a fragment the message must contain, not the whole message, so the wording can
  // change around it.
  struct Case {
    QStringList arguments;
    const char* mentions;
  };
  // The cases cover each stage of the parser. "A=host:0" and "A=host:65536" sit just outside the
  // port range, "--new-examiner-key=" has a value that is present but empty, and the erasure with
  // --export-csv includes --yes so that it gets past the confirmation test and reaches the rule on
  // commands given alone.
  const std::vector<Case> cases{
      {{"--station"}, "--station"},
      {{"--station", "Poste1"}, "NOM=ADRESSE:PORT"},
      {{"--station", "=host:1233"}, "NOM=ADRESSE:PORT"},
      {{"--station", "A=:1233"}, "NOM=ADRESSE:PORT"},
      {{"--station", "A=host:0"}, "port"},
      {{"--station", "A=host:65536"}, "port"},
      {{"--station", "A=host:12x"}, "port"},
      {{"--station", "A=::1:1233"}, "crochets"},
      {{"--station", "A=[zz]:1233"}, "IPv6"},
      {{"--station", "A=h:1", "--station", "A=k:2"}, "deux fois"},
      {{"--database"}, "--database"},
      {{"--database", "a.db", "--database", "b.db"}, "deux fois"},
      {{"--from", "2026-01-01"}, "--export-csv"},
      {{"--export-csv", "d", "--from", "2026-13-01"}, "AAAA-MM-JJ"},
      {{"--export-csv", "d", "--from", "2026-02-01", "--to", "2026-01-01"}, "après"},
      {{"--report", "12"}, "--report"},
      {{"--export-norms"}, "--export-norms"},
      {{"--examiner-key"}, "fichier de clé"},
      {{"--new-examiner-key="}, "fichier de clé"},
      {{"--report", "douze", "f.pdf"}, "séance"},
      {{"--verbose"}, "--verbose"},
      {{"stray"}, "stray"},
      {{"--help=yes"}, "--help"},
      {{"--export-journal"}, "--export-journal"},
      {{"--export-candidate", "F-12"}, "--export-candidate"},
      {{"--erase-candidate", "F-12"}, "--yes"},
      {{"--yes"}, "--erase-candidate"},
      {{"--erase-candidate", "F-12", "--yes", "--export-csv", "d"}, "seuls"},
      {{"--export-journal", "j.csv", "--report", "1", "r.pdf"}, "seuls"},
      {{"--csv-point"}, "--export-csv"},
      {{"--export-csv", "d", "--csv-point=1"}, "--csv-point"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = ParseConsoleOptions(c.arguments);
    // Prints the joined arguments, which tell the failing case from the others in the loop.
    EXPECT_FALSE(parsed.options) << c.arguments.join(u' ').toStdString();
    EXPECT_TRUE(parsed.error.startsWith(QStringLiteral("condora-console : ")));
    // The fragments are read as UTF-8 because some hold accented letters, as "après" does.
    EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.mentions))) << parsed.error.toStdString();
    EXPECT_FALSE(parsed.error.contains(u'\n')) << parsed.error.toStdString();
  }
  // The help text states this status in words, so changing the constant means changing the text as
  // well.
  EXPECT_EQ(kBadOptionsExitStatus, 2);
}

// Keeps the help in step with the parser. The list is written by hand: a new option must be added
// here for its absence from the help to be noticed.
TEST(ConsoleOptions, HelpListsEveryOption) {
  const QString help = ConsoleHelpText();
  for (const char* option :
       {"--station", "--database", "--export-csv", "--export-norms", "--from", "--to",
        "--csv-point", "--report", "--export-journal", "--export-candidate", "--erase-candidate",
        "--yes", "--examiner-key", "--new-examiner-key", "--help"}) {
    EXPECT_TRUE(help.contains(QString::fromLatin1(option))) << option;
  }
  // One word for the machine a candidate sits at: "poste", as in every window.
  QString words = help;
  // The option's own name contains the word being searched for, so it is taken out first; any
  // "station" still found is in the prose.
  words.remove(QStringLiteral("--station"));
  EXPECT_FALSE(words.contains(QStringLiteral("station"), Qt::CaseInsensitive))
      << help.toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("postes")));
  for (const QString& line : help.split(u'\n')) {
    // The size counts UTF-16 units, not bytes, so an accented letter such as "é" counts for one
    // column.
    EXPECT_LE(line.size(), 80) << line.toStdString();
  }
}

}  // namespace
}  // namespace condora::console
