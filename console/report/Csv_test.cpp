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

#include "console/report/SampleSession.h"

namespace condora::report {
namespace {

// The rows of a CSV file as Python's csv module reads it: an independent
// parser with a spreadsheet's dialect.
std::vector<QStringList> Parse(const QByteArray& bytes) {
  QProcess python;
  python.start(
      QStringLiteral("python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import csv, io, json, sys\n"
                      "text = sys.stdin.buffer.read().decode('utf-8-sig')\n"
                      "print(json.dumps(list(csv.reader(io.StringIO(text, newline='')))))")});
  python.write(bytes);
  python.closeWriteChannel();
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

QString Field(const std::vector<QStringList>& rows, std::size_t row, const QString& column) {
  return rows.at(row).at(rows.front().indexOf(column));
}

TEST(Csv, QuotesWhatASpreadsheetWouldSplitAndDisarmsFormulas) {
  struct Case {
    QString text;
    QByteArray written;
  } const cases[] = {
      {QStringLiteral("Dupont"), "Dupont"},
      {QStringLiteral("Dupont, dit \"le Grand\""), "\"Dupont, dit \"\"le Grand\"\"\""},
      {QStringLiteral("ligne 1\nligne 2"), "\"ligne 1\nligne 2\""},
      {QStringLiteral("a;b"), "\"a;b\""},
      {QStringLiteral("Élodie Lefèvre"), "\xc3\x89lodie Lef\xc3\xa8vre"},
      {QStringLiteral("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\""},
      {QStringLiteral("+33 4 72"), "'+33 4 72"},
      {QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
      {QStringLiteral("-Marie"), "'-Marie"},
      {QStringLiteral("-8.0"), "-8.0"},
      {QString(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CsvField(c.text), c.written) << c.text.toStdString();
  }
}

TEST(Csv, RoundTripsNamesWithSeparatorsQuotesAndAccents) {
  SessionData s = SampleSession();
  s.candidate.surname = QStringLiteral("O’Brien-Lefèvre, \"dite\" Zoé");
  s.candidate.firstName = QStringLiteral("Anaïs\nMarie");
  s.examiner = QStringLiteral("Mme Nguyễn; Bureau 3");
  const CsvExport out = ExportSessions({s});
  ASSERT_TRUE(out.results.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(out.results.contains("\r\n"));

  const std::vector<QStringList> results = Parse(out.results);
  ASSERT_EQ(results.size(), 5u);  // header and four tests
  EXPECT_EQ(results[0], ResultColumns());
  for (std::size_t row = 1; row < results.size(); ++row) {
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
  EXPECT_EQ(Field(results, 4, QStringLiteral("temps_total")), QStringLiteral("61.30"));
  const QDateTime at =
      QDateTime::fromString(Field(results, 1, QStringLiteral("date_heure")), Qt::ISODate);
  EXPECT_EQ(at, s.chronoscope->taken.at);

  const std::vector<QStringList> steps = Parse(out.steps);
  ASSERT_EQ(steps.size(), 1u + 17u + 50u);
  EXPECT_EQ(steps[0], StepColumns());
  EXPECT_EQ(Field(steps, 6, QStringLiteral("reponse")), QStringLiteral("mauvaise touche"));
  EXPECT_EQ(Field(steps, 6, QStringLiteral("temps_reaction_ms")), QString());
  EXPECT_EQ(Field(steps, 11, QStringLiteral("reponse")), QStringLiteral("omission"));
  EXPECT_EQ(Field(steps, 1, QStringLiteral("stimulus")), QStringLiteral("Voyant"));
  EXPECT_EQ(Field(steps, 18 + 49, QStringLiteral("hors_route_v1_ms")), QStringLiteral("3500.00"));
  EXPECT_EQ(Field(steps, 18 + 49, QStringLiteral("sorties_v2")), QStringLiteral("10"));
}

TEST(Csv, WritesPointsUnderAFrenchLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const QLocale qtBefore;
  ASSERT_NE(std::setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr) << "fr_FR.UTF-8 is not installed";
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));

  const CsvExport out = ExportSessions({SampleSession()});
  std::setlocale(LC_ALL, before.c_str());
  QLocale::setDefault(qtBefore);
  const std::vector<QStringList> results = Parse(out.results);
  EXPECT_EQ(Field(results, 1, QStringLiteral("ecart_type_ms")), QStringLiteral("38.47"));
  EXPECT_EQ(Field(results, 4, QStringLiteral("temps_erreur")), QStringLiteral("1.20"));
  const std::vector<QStringList> steps = Parse(out.steps);
  EXPECT_EQ(Field(steps, 1, QStringLiteral("temps_reaction_ms")), QStringLiteral("327.00"));
}

TEST(Csv, ExportsOnlyTheResultsOfADateRange) {
  SessionData early = SampleSession();
  SessionData late = SampleSession();
  late.id = 43;
  for (TakenOn* taken :
       {&late.chronoscope->taken, &late.vcm->taken, &late.voiture->taken, &late.lahy->taken}) {
    taken->at = taken->at.addDays(10);
  }
  const DateRange range{QDate(2026, 12, 25), QDate(2026, 12, 31)};
  const std::vector<QStringList> rows = Parse(ExportSessions({early, late}, range).results);
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t row = 1; row < rows.size(); ++row) {
    EXPECT_EQ(Field(rows, row, QStringLiteral("seance")), QStringLiteral("43"));
  }
  // Both bounds are included.
  const DateRange day{QDate(2026, 12, 21), QDate(2026, 12, 21)};
  EXPECT_EQ(Parse(ExportSessions({early, late}, day).steps).size(), 1u + 17u + 50u);
}

TEST(Csv, TheCandidatesOwnFileHoldsTheirIdentitySessionsAndFigures) {
  const SessionData s = SampleSession();
  const std::vector<QStringList> rows = Parse(ExportCandidate(s.candidate, {s}));
  // Identity (2 rows), blank, sessions (2), blank, results (5), blank, steps (68).
  ASSERT_EQ(rows.size(), 2u + 1u + 2u + 1u + 5u + 1u + 68u);
  EXPECT_EQ(rows[1], (QStringList{QStringLiteral("PSY-2026-0815"), QStringLiteral("Lefèvre"),
                                  QStringLiteral("Élodie"), QStringLiteral("1998-03-14"),
                                  QStringLiteral("légers et lourds")}));
  EXPECT_TRUE(rows[2].isEmpty());
  EXPECT_EQ(rows[4].last(), s.remarks);
  EXPECT_EQ(rows[6], ResultColumns());
  EXPECT_EQ(rows[12], StepColumns());
}

TEST(Csv, WritesTheFilesPrivatelyAndKeepsTheOldOnesOnFailure) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString error;
  const QString folder = dir.filePath(QStringLiteral("export"));
  ASSERT_TRUE(WriteCsvExport(folder, {SampleSession()}, {}, &error)) << error.toStdString();
  const QString results = QDir(folder).filePath(kResultsFile);
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
  EXPECT_EQ(QFileInfo(results).permissions() & others, QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(QDir(folder).filePath(kStepsFile)).permissions() & others,
            QFileDevice::Permissions());

  // A place that cannot take the file (here a folder of that name, which
  // stops an administrator too): a clear error, nothing half written.
  QTemporaryDir other;
  ASSERT_TRUE(QDir(other.path()).mkdir(kStepsFile));
  EXPECT_FALSE(WriteCsvExport(other.path(), {SampleSession()}, {}, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Impossible d’écrire"))) << error.toStdString();
  EXPECT_TRUE(QFileInfo(QDir(other.path()).filePath(kStepsFile)).isDir());
  // A folder path that is a file.
  EXPECT_FALSE(WriteCsvExport(results, {SampleSession()}, {}, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Impossible de créer le dossier")));
}

}  // namespace
}  // namespace condora::report
