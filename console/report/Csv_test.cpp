// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/Csv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <map>

#include "console/Wording.h"
#include "console/report/ReportContent.h"
#include "console/report/SampleSession.h"
#include "console/report/SessionSource.h"
#include "console/report/StoredSession.h"
#include "link/Messages.h"

namespace condora::report {
namespace {

// The rows of a CSV file as Python's csv module reads it: an independent
// parser with a spreadsheet's dialect.
// Semicolons by default, as a French spreadsheet reads them.
std::vector<QStringList> Parse(const QByteArray& bytes, char delimiter = ';') {
  // The bytes go in on standard input and the rows come back as JSON, which carries separators,
  // quotes and line ends inside a field without ambiguity. The utf-8-sig codec drops the
  // byte-order mark, and newline='' keeps the line ends found within quoted fields.
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import csv, io, json, sys\n"
                               "text = sys.stdin.buffer.read().decode('utf-8-sig')\n"
                               "rows = csv.reader(io.StringIO(text, newline=''), delimiter='%1')\n"
                               "print(json.dumps(list(rows)))")
                    .arg(QLatin1Char(delimiter))});
  python.write(bytes);
  // The script reads its input to the end, so without this close it would wait until the time-out.
  python.closeWriteChannel();
  // EXPECT rather than ASSERT, because the latter returns without a value and this function has
  // rows to return.
  EXPECT_TRUE(python.waitForFinished(20000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  std::vector<QStringList> rows;
  for (const auto& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
    QStringList fields;
    for (const auto& field : row.toArray()) {
      fields << field.toString();
    }
    rows.push_back(fields);
  }
  return rows;
}

// Windows has no python3 to read the files back with.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_PYTHON() \
  GTEST_SKIP() << "reads the files back with python3, which Windows lacks"
#else
// A harmless statement, so that a call followed by a semicolon compiles everywhere. The Windows
// form returns from the function it stands in, which is why it is called in the test's own body.
#define SKIP_WITHOUT_PYTHON() static_cast<void>(0)
#endif

// Row 0 is the header, so data rows count from 1. The column must be in that header, since a name
// that is not found has no usable index.
QString Field(const std::vector<QStringList>& rows, std::size_t row, const QString& column) {
  return rows.at(row).at(rows.front().indexOf(column));
}

TEST(Csv, QuotesWhatASpreadsheetWouldSplitAndDisarmsFormulas) {
  // Each text is checked in both forms because the comma plays a different part in them: "-8,5" is
  // a bare number in the French form but must be quoted where commas separate the fields. The
  // formula text shows the two steps together, first the apostrophe, then the quotes around it.
  struct Case {
    QString text;
    QByteArray french;  // semicolons between fields
    QByteArray point;   // commas between fields
  } const cases[] = {
      {QStringLiteral("Dupont"), "Dupont", "Dupont"},
      {QStringLiteral("Dupont, dit \"le Grand\""), "\"Dupont, dit \"\"le Grand\"\"\"",
       "\"Dupont, dit \"\"le Grand\"\"\""},
      {QStringLiteral("Dupont, dit"), "Dupont, dit", "\"Dupont, dit\""},
      {QStringLiteral("ligne 1\nligne 2"), "\"ligne 1\nligne 2\"", "\"ligne 1\nligne 2\""},
      {QStringLiteral("a;b"), "\"a;b\"", "\"a;b\""},
      {QStringLiteral("Élodie Lefèvre"), "\xc3\x89lodie Lef\xc3\xa8vre",
       "\xc3\x89lodie Lef\xc3\xa8vre"},
      {QStringLiteral("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\"",
       "\"'=HYPERLINK(\"\"x\"\")\""},
      {QStringLiteral("+33 4 72"), "'+33 4 72", "'+33 4 72"},
      {QStringLiteral("@SUM(A1)"), "'@SUM(A1)", "'@SUM(A1)"},
      {QStringLiteral("-Marie"), "'-Marie", "'-Marie"},
      {QStringLiteral("-8.0"), "-8.0", "-8.0"},
      {QStringLiteral("-8,5"), "-8,5", "\"-8,5\""},
      {QString(), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CsvField(c.text, CsvDialect::kFrench), c.french) << c.text.toStdString();
    EXPECT_EQ(CsvField(c.text, CsvDialect::kPoint), c.point) << c.text.toStdString();
  }
  // Checks number, separator and line end together: the same 12.5 must agree with the separator of
  // each form.
  EXPECT_EQ(CsvRow({QStringLiteral("a"), CsvNumber(12.5, 2, CsvDialect::kFrench)}),
            QByteArray("a;12,50\r\n"));
  EXPECT_EQ(
      CsvRow({QStringLiteral("a"), CsvNumber(12.5, 2, CsvDialect::kPoint)}, CsvDialect::kPoint),
      QByteArray("a,12.50\r\n"));
}

TEST(Csv, RoundTripsNamesWithSeparatorsQuotesAndAccents) {
  SKIP_WITHOUT_PYTHON();
  SessionData s = SampleSession();
  // A comma, straight quotes and a curly apostrophe in one name: only the straight quotes force
  // quoting in the French form.
  s.candidate.surname = QStringLiteral("O’Brien-Lefèvre, \"dite\" Zoé");
  // The line end inside this field must not start a new row, which the count of five rows below
  // would show.
  s.candidate.firstName = QStringLiteral("Anaïs\nMarie");
  // Holds the French separator itself, so an unquoted field would push the later columns along by
  // one.
  s.examiner = QStringLiteral("Mme Nguyễn; Bureau 3");
  const CsvExport out = ExportSessions({s});
  ASSERT_TRUE(out.results.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(out.results.contains("\r\n"));

  const std::vector<QStringList> results = Parse(out.results);
  ASSERT_EQ(results.size(), 5u);  // header and four tests
  EXPECT_EQ(results[0], ResultColumns());
  for (std::size_t row = 1; row < results.size(); ++row) {
    // Equal widths show that no field was split or lost on the way.
    EXPECT_EQ(results[row].size(), ResultColumns().size());
    EXPECT_EQ(Field(results, row, QStringLiteral("nom")), s.candidate.surname);
    EXPECT_EQ(Field(results, row, QStringLiteral("prenom")), s.candidate.firstName);
    EXPECT_EQ(Field(results, row, QStringLiteral("examinateur")), s.examiner);
    EXPECT_EQ(Field(results, row, QStringLiteral("date_naissance")), QStringLiteral("1998-03-14"));
  }
  EXPECT_EQ(Field(results, 1, QStringLiteral("test")), QStringLiteral("chronoscope"));
  EXPECT_EQ(Field(results, 1, QStringLiteral("moyenne_ms")), QStringLiteral("309"));
  EXPECT_EQ(Field(results, 1, QStringLiteral("verdict")),
            QStringLiteral("Vos reflexes sont CORRECTS."));
  EXPECT_EQ(Field(results, 4, QStringLiteral("temps_total")), QStringLiteral("61,30"));
  EXPECT_EQ(Field(results, 1, QStringLiteral("validite")), QStringLiteral("valide"));
  const QDateTime at =
      QDateTime::fromString(Field(results, 1, QStringLiteral("date_heure")), Qt::ISODate);
  // The text carries its offset from UTC, so reading it back gives the same instant whatever the
  // time zone of the machine.
  EXPECT_EQ(at, s.chronoscope->taken.at);

  const std::vector<QStringList> steps = Parse(out.steps);
  // The header, 17 chronoscope steps, then 50 coordination seconds. As the chronoscope rows come
  // first, row n is step n up to 17.
  ASSERT_EQ(steps.size(), 1u + 17u + 50u);
  EXPECT_EQ(steps[0], StepColumns());
  EXPECT_EQ(Field(steps, 6, QStringLiteral("reponse")), QStringLiteral("mauvaise touche"));
  // A step answered with the wrong key has no reaction time, and the cell is empty rather than
  // zero.
  EXPECT_EQ(Field(steps, 6, QStringLiteral("temps_reaction_ms")), QString());
  EXPECT_EQ(Field(steps, 11, QStringLiteral("reponse")), QStringLiteral("omission"));
  EXPECT_EQ(Field(steps, 1, QStringLiteral("stimulus")), QStringLiteral("Voyant"));
  // Row 18 is the first coordination second (1 + 17), so 18 + 49 is the fiftieth and last.
  EXPECT_EQ(Field(steps, 18 + 49, QStringLiteral("hors_route_v1_ms")), QStringLiteral("3500,00"));
  EXPECT_EQ(Field(steps, 18 + 49, QStringLiteral("sorties_v2")), QStringLiteral("10"));
}

// The decimal mark is the file's form, never the system's: a decimal comma
// by default under an English or POSIX locale, a point when scripts ask for
// it under a French one.
TEST(Csv, WritesTheFormsDecimalMarkWhateverTheLocale) {
  SKIP_WITHOUT_PYTHON();  // and locales named with POSIX names
  // A null second argument only asks for the current locale. The answer is copied into a string,
  // because a later setlocale call may overwrite the buffer it points to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const QLocale qtBefore;
  // Each case pairs a locale with the opposite decimal mark: a French one with the point, the C
  // and English ones with the comma. A mark taken from the system would therefore show.
  struct Case {
    const char* posix;
    QLocale qt;
    CsvDialect dialect;
    char delimiter;
    const char* deviation;
    const char* reaction;
  } const cases[] = {
      {"fr_FR.UTF-8", QLocale(QLocale::French, QLocale::France), CsvDialect::kPoint, ',', "38.47",
       "327.00"},
      {"C", QLocale::c(), CsvDialect::kFrench, ';', "38,47", "327,00"},
      {"en_US.UTF-8", QLocale(QLocale::English, QLocale::UnitedStates), CsvDialect::kFrench, ';',
       "38,47", "327,00"},
  };
  for (const Case& c : cases) {
    // The French one must be there; an English one is Qt's alone when the
    // system lacks it.
    const bool set = std::setlocale(LC_ALL, c.posix) != nullptr;
    // Stands before any change of Qt's default: when this stops the test, setlocale has failed and
    // has left the locale as it was.
    ASSERT_TRUE(set || c.qt.language() != QLocale::French) << c.posix << " is not installed";
    QLocale::setDefault(c.qt);
    const CsvExport out = ExportSessions({SampleSession()}, {}, c.dialect);
    // Both locales are put back before the checks, since an ASSERT that fails leaves the test at
    // once and would otherwise pass the changed locale on to the tests that follow.
    std::setlocale(LC_ALL, before.c_str());
    QLocale::setDefault(qtBefore);
    const std::vector<QStringList> results = Parse(out.results, c.delimiter);
    ASSERT_EQ(results.size(), 5u) << c.posix;
    EXPECT_EQ(Field(results, 1, QStringLiteral("ecart_type_ms")), QString::fromLatin1(c.deviation))
        << c.posix;
    const std::vector<QStringList> steps = Parse(out.steps, c.delimiter);
    EXPECT_EQ(Field(steps, 1, QStringLiteral("temps_reaction_ms")), QString::fromLatin1(c.reaction))
        << c.posix;
  }
}

TEST(Csv, ExportsOnlyTheResultsOfADateRange) {
  SKIP_WITHOUT_PYTHON();
  SessionData early = SampleSession();
  SessionData late = SampleSession();
  // The two sessions come from the same sample, so the number is what tells their rows apart.
  late.id = 43;
  for (TakenOn* taken :
       {&late.chronoscope->taken, &late.vcm->taken, &late.voiture->taken, &late.lahy->taken}) {
    // Moves the runs and not the session, as the range is compared with the time of each run. Ten
    // days take them from 21 to 31 December, the last day of the range below.
    taken->at = taken->at.addDays(10);
  }
  const DateRange range{QDate(2026, 12, 25), QDate(2026, 12, 31)};
  const std::vector<QStringList> rows = Parse(ExportSessions({early, late}, range).results);
  // The header and the four tests of the later session; the earlier one adds no row.
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t row = 1; row < rows.size(); ++row) {
    EXPECT_EQ(Field(rows, row, QStringLiteral("seance")), QStringLiteral("43"));
  }
  // Both bounds are included.
  const DateRange day{QDate(2026, 12, 21), QDate(2026, 12, 21)};
  // A range of a single day still holds the runs of that day: the count is that of one session, so
  // the later one is left out.
  EXPECT_EQ(Parse(ExportSessions({early, late}, day).steps).size(), 1u + 17u + 50u);
}

// The rows of one file of the candidate's export.
std::vector<QStringList> FileRows(const std::vector<CsvFile>& files, const QString& name) {
  for (const CsvFile& file : files) {
    if (file.name == name) {
      return Parse(file.bytes);
    }
  }
  // Records the failure and returns no rows, so that a caller's check on the size stops before it
  // reads a cell.
  ADD_FAILURE() << "no " << name.toStdString();
  return {};
}

TEST(Csv, TheCandidatesExportIsOneTablePerFileWithEveryRun) {
  SKIP_WITHOUT_PYTHON();
  SessionData s = SampleSession();
  // An earlier chronoscope run (515 ms, 6 errors), replaced by the retained
  // one, and a Lahy run stopped before its end.
  ChronoscopeRun first = *s.chronoscope;
  // A lower number than the 5 given to the retained run below, so this one must come first in the
  // table although it is not retained.
  first.taken.number = 1;
  first.taken.state = QStringLiteral("terminé, remplacé par un passage suivant");
  first.mean = 515;
  first.errors = 6;
  first.steps.erase(first.steps.begin() + 3);  // step 4 never reached the console
  // Puts a step marked as not received where the fourth one was, so the run still has 17 steps.
  first.steps.insert(first.steps.begin() + 3,
                     ChronoscopeStep{4, QStringLiteral("Son"), {}, false, false, true});
  s.others.chronoscope.push_back(first);
  s.chronoscope->taken.number = 5;
  LahyRun stopped = *s.lahy;
  stopped.taken.number = 6;
  stopped.taken.state = QStringLiteral("arrêté avant la fin, non noté");
  // The copy still holds the figures of the complete run, so the empty cells checked below come
  // from this flag and not from missing data.
  stopped.taken.completed = false;
  s.others.lahy.push_back(stopped);
  // Dated after the close, and expected in a table of its own and not in the session's remarks.
  s.remarkAdditions.push_back({s.closedAt.addDays(2), QStringLiteral("Vu le médecin.")});

  const std::vector<CsvFile> files = ExportCandidate(s.candidate, {s});
  for (const CsvFile& file : files) {
    EXPECT_TRUE(file.bytes.startsWith(CsvStart())) << file.name.toStdString();
    // Every row of a table has the header's width: each file imports as it is.
    const std::vector<QStringList> rows = Parse(file.bytes);
    ASSERT_FALSE(rows.empty());
    for (const QStringList& row : rows) {
      EXPECT_EQ(row.size(), rows.front().size()) << file.name.toStdString();
    }
  }
  const auto identity = FileRows(files, kCandidateFile);
  ASSERT_EQ(identity.size(), 2u);
  // With both vehicle categories set in the sample, the last cell has the combined wording.
  EXPECT_EQ(identity[1], (QStringList{QStringLiteral("PSY-2026-0815"), QStringLiteral("Lefèvre"),
                                      QStringLiteral("Élodie"), QStringLiteral("1998-03-14"),
                                      QStringLiteral("légers et lourds")}));
  const auto sessions = FileRows(files, kSessionsFile);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(Field(sessions, 1, QStringLiteral("observations")), s.remarks);
  const auto additions = FileRows(files, kRemarkAdditionsFile);
  ASSERT_EQ(additions.size(), 2u);
  EXPECT_EQ(Field(additions, 1, QStringLiteral("observation")), QStringLiteral("Vu le médecin."));

  // Six runs, in their order; only the retained ones carry a verdict.
  const auto results = FileRows(files, kResultsFile);
  // The header, two chronoscope runs, one vcm, one coordination and two Lahy runs. Rows are
  // grouped by test, so the stopped Lahy run, numbered 6, is the last one.
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(Field(results, 1, QStringLiteral("passage")), QStringLiteral("1"));
  EXPECT_EQ(Field(results, 1, QStringLiteral("retenu")), QStringLiteral("non"));
  EXPECT_EQ(Field(results, 1, QStringLiteral("moyenne_ms")), QStringLiteral("515"));
  EXPECT_EQ(Field(results, 1, QStringLiteral("erreurs")), QStringLiteral("6"));
  // The replaced run has its figures but no verdict, while the retained run on the next row has
  // one.
  EXPECT_EQ(Field(results, 1, QStringLiteral("verdict")), QString());
  EXPECT_EQ(Field(results, 2, QStringLiteral("passage")), QStringLiteral("5"));
  EXPECT_EQ(Field(results, 2, QStringLiteral("retenu")), QStringLiteral("oui"));
  EXPECT_EQ(Field(results, 2, QStringLiteral("verdict")),
            QStringLiteral("Vos reflexes sont CORRECTS."));
  EXPECT_EQ(Field(results, 6, QStringLiteral("etat")),
            QStringLiteral("arrêté avant la fin, non noté"));
  EXPECT_EQ(Field(results, 6, QStringLiteral("temps_total")), QString());
  // Row 3 follows the two chronoscope runs, so it is the vcm row.
  EXPECT_EQ(Field(results, 3, QStringLiteral("erreurs")), QStringLiteral("3"));  // VCM score

  // Both chronoscope runs' steps, the missing one said as such.
  const auto steps = FileRows(files, kStepsFile);
  // Both chronoscope runs give 17 rows each; the stopped Lahy run adds none, as that test has no
  // steps in this table.
  ASSERT_EQ(steps.size(), 1u + 17u + 17u + 50u);
  EXPECT_EQ(Field(steps, 4, QStringLiteral("passage")), QStringLiteral("1"));
  EXPECT_EQ(Field(steps, 4, QStringLiteral("reponse")), QStringLiteral("non reçu"));
  // Rows 1 to 17 belong to run 1, so row 18 is the first step of run 5.
  EXPECT_EQ(Field(steps, 18, QStringLiteral("passage")), QStringLiteral("5"));

  // The centre's export keeps the retained runs alone.
  EXPECT_EQ(Parse(ExportSessions({s}).results).size(), 5u);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // This folder does not exist yet, so the export has to create it, which is the case where it
  // sets the permissions checked below.
  const QString folder = dir.filePath(QStringLiteral("candidat-PSY"));
  QString error;
  ASSERT_TRUE(WriteCandidateExport(folder, s.candidate, {s}, {}, &error)) << error.toStdString();
  // With no stored report passed, the export is its six tables alone. An equal count also shows
  // that no two files share a name and that no temporary file is left.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), files.size());
#ifndef Q_OS_WIN
  // Windows keeps a folder private through its access list, not a mode.
  EXPECT_EQ(QFileInfo(folder).permissions() &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());
#endif
}

TEST(Csv, WritesTheFilesPrivatelyAndKeepsTheOldOnesOnFailure) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString error;
  // A subfolder still to be created, so one call covers making the folder and writing both files.
  const QString folder = dir.filePath(QStringLiteral("export"));
  ASSERT_TRUE(WriteCsvExport(folder, {SampleSession()}, {}, CsvDialect::kFrench, &error))
      << error.toStdString();
  const QString results = QDir(folder).filePath(kResultsFile);
#ifndef Q_OS_WIN
  // Windows keeps a file private through the access list of its folder
  // (the user's own), not through a mode that Qt reports here.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
  // Masks out everything but the group and other bits, which must all be clear; the owner's bits
  // are not looked at.
  EXPECT_EQ(QFileInfo(results).permissions() & others, QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(QDir(folder).filePath(kStepsFile)).permissions() & others,
            QFileDevice::Permissions());
#endif

  // A place that cannot take the file (here a folder of that name, which
  // stops an administrator too): a clear error, nothing half written.
  QTemporaryDir other;
  // Takes the name of the steps file, the second of the two to be written.
  ASSERT_TRUE(QDir(other.path()).mkdir(kStepsFile));
  EXPECT_FALSE(WriteCsvExport(other.path(), {SampleSession()}, {}, CsvDialect::kFrench, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Impossible d’écrire"))) << error.toStdString();
  // The folder in the way must still be there, neither replaced nor removed by the failed export.
  EXPECT_TRUE(QFileInfo(QDir(other.path()).filePath(kStepsFile)).isDir());
  // A folder path that is a file.
  EXPECT_FALSE(WriteCsvExport(results, {SampleSession()}, {}, CsvDialect::kFrench, &error));
  // The path given as a folder is the results file written above, so the failure comes from making
  // the folder, with a message of its own, before any file is tried.
  EXPECT_TRUE(error.startsWith(QStringLiteral("Impossible de créer le dossier")));
}

// Each way a run ends reads the same in the report and the results export,
// from the records: a Lahy run replaced by a later one keeps its figures, one
// whose window the console closed is stopped, and a coordination run still
// under way when its session closes is interrupted.
TEST_F(StoredSession, EachRunSaysHowItEndedAlikeInTheReportAndTheExport) {
  SKIP_WITHOUT_PYTHON();
  // The first Lahy run, ended by its closing message. Its 3 errors and total of 61.3 are the
  // figures looked for below once it has been replaced.
  Received(LahyMessage(3, 1.2, 0.4, 61.3) + LahFinMessage());
  Wait(60'000);
  // A second complete run of the same test, which takes the place of the first as the retained
  // one.
  Received(LahyMessage(2, 0.8, 0.4, 70.0) + LahFinMessage());
  Wait(1000);
  // Starts a third Lahy run that gets no result before closelahy is sent, so it ends as stopped.
  Sent("golahy");
  Wait(5000);
  Sent("closelahy");
  Wait(1000);
  Sent("govoiture");
  Wait(1000);
  // A single message with nothing to end the run, which is thus still open when the session is
  // closed.
  Received(VoitureMessage(0, 0, 0, 0, 0, 0));
  Wait(500);
  QString error;
  ASSERT_TRUE(
      records_->CloseSession(sessionId_, QDateTime::fromMSecsSinceEpoch(t_, Qt::UTC), &error))
      << error.toStdString();
  const std::vector<console::StoredRun> stored = records_->RunsOfSession(sessionId_);
  const std::optional<SessionData> s = Load();
  ASSERT_TRUE(s);
  ASSERT_EQ(records_->RunsOfSession(sessionId_).size(), 4u);
  // Index 3 is the coordination run, the last of the four to start. Its state is checked in the
  // records first, so that a wrong text further down points to the wording or the export.
  EXPECT_EQ(records_->RunsOfSession(sessionId_)[3].run.state, console::RunState::kInterrupted);

  // The expected texts come from the function that words the states, so a change of wording needs
  // no change here. What is tested is that the report and the export agree.
  const QString replaced = console::RunStateText(console::RunState::kComplete, false);
  const QString stopped = console::RunStateText(console::RunState::kAbandoned, false);
  const QString interrupted = console::RunStateText(console::RunState::kInterrupted, false);
  const ReportContent report = BuildReport(*s);
  const std::vector<QString>& lahy = report.tests[kLahySection].otherRuns;
  // The replaced run and the stopped one; the retained second run is not listed among the others.
  ASSERT_EQ(lahy.size(), 2u);
  EXPECT_TRUE(lahy[0].contains(replaced + QStringLiteral(" : temps total 61,30 u")))
      << lahy[0].toStdString();
  EXPECT_TRUE(lahy[0].endsWith(QStringLiteral("3 erreurs"))) << lahy[0].toStdString();
  // Ending on the state itself means that no figures follow it, unlike the replaced run above.
  EXPECT_TRUE(lahy[1].endsWith(stopped)) << lahy[1].toStdString();
  const std::vector<QString>& voiture = report.tests[kVoitureSection].otherRuns;
  ASSERT_EQ(voiture.size(), 1u);
  EXPECT_TRUE(voiture[0].contains(interrupted)) << voiture[0].toStdString();

  const std::vector<QStringList> rows = FileRows(ExportCandidate(s->candidate, {*s}), kResultsFile);
  ASSERT_EQ(rows.size(), 5u);
  // The table is grouped by test, which puts coordination run 4 ahead of Lahy runs 1 to 3. Looking
  // rows up by run number keeps the checks below free of that order.
  std::map<QString, QStringList> byRun;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    byRun[Field(rows, i, QStringLiteral("passage"))] = rows[i];
  }
  const auto field = [&](const char* run, const char* column) {
    return byRun.at(QString::fromLatin1(run)).at(rows.front().indexOf(QString::fromLatin1(column)));
  };
  EXPECT_EQ(field("1", "etat"), replaced);
  EXPECT_EQ(field("1", "temps_total"), QStringLiteral("61,30"));
  EXPECT_EQ(field("1", "erreurs"), QStringLiteral("3"));
  // Run 2 is the retained one, and its state cell is empty.
  EXPECT_EQ(field("2", "etat"), QString());
  EXPECT_EQ(field("3", "etat"), stopped);
  // The stopped run has no total in the export, just as it shows no figures in the report.
  EXPECT_EQ(field("3", "temps_total"), QString());
  EXPECT_EQ(field("4", "etat"), interrupted);
}

}  // namespace
}  // namespace condora::report
