// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/ReportPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "console/report/ReportPage.h"
#include "console/report/SampleSession.h"

namespace condora::report {
namespace {

// Runs a command-line tool and returns its standard output. Failures are reported with EXPECT, as
// ASSERT cannot be used in a function that returns a value, so the caller goes on with whatever
// was read. The tool has 30 seconds to finish, and its own error output is shown when it exits
// with another code than 0.
QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The page's text as pdftotext reads it, with every run of blanks and line
// ends made one blank.
QString PdfText(const QString& pdf) {
  // The "-" sends the text to standard output instead of a file beside the PDF.
  return RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
      .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// Every text inside the sheet's margins, none over another, the plots clear
// of the texts.
void ExpectClean(const PageLayout& layout) {
  // Pointers into `layout.items`, which stays unchanged while they are used. Watermarks and other
  // kinds of item are left out, so they may lie across the texts.
  std::vector<const PageItem*> drawn;
  for (const PageItem& item : layout.items) {
    if (item.kind == PageItem::kText || item.kind == PageItem::kChart) {
      // An item that just touches the margin still counts as inside.
      EXPECT_TRUE(layout.content.contains(item.rect))
          << item.text.toStdString() << " leaves the page";
      drawn.push_back(&item);
    }
  }
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    // Starting at i + 1 compares each pair once and no item with itself. Items on different pages
    // may share coordinates, and two rectangles that only share an edge do not intersect.
    for (std::size_t j = i + 1; j < drawn.size(); ++j) {
      if (drawn[i]->page == drawn[j]->page) {
        EXPECT_FALSE(drawn[i]->rect.intersects(drawn[j]->rect))
            << drawn[i]->text.toStdString() << " | " << drawn[j]->text.toStdString();
      }
    }
  }
}

// The owner's bits are left out, so masking a private file's permissions with this gives no bits
// at all.
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther;

// Lays the report out without painting it: the writer serves as the device to measure on, at the
// 600 dpi that the real PDF uses. Both charts are asked for whatever the session holds, unlike in
// PaintReport, which looks at the runs first.
PageLayout LayOut(const SessionData& s) {
  QPdfWriter writer(QDir::temp().filePath(QStringLiteral("unused.pdf")));
  writer.setResolution(600);
  writer.setPageSize(QPageSize(QPageSize::A4));
  return LayOutReport(BuildReport(s), writer, true, true);
}

TEST(ReportPage, FitsTheFourTestsOnOnePageWithNothingOverlapping) {
  const PageLayout full = LayOut(SampleSession(7, 48));
  EXPECT_EQ(full.pageCount, 1);
  ExpectClean(full);
  int charts = 0;
  for (const PageItem& item : full.items) {
    // The comparison adds 1 for a chart and 0 for anything else.
    charts += item.kind == PageItem::kChart;
  }
  EXPECT_EQ(charts, 2);

  // Long names and a long remark still leave every text whole, and the four
  // tests on the first page.
  SessionData s = SampleSession();
  // The name comes to 96 characters and the remark below to 1225, enough to make texts wrap over
  // several lines.
  s.centre.name = QString(QStringLiteral("Centre agréé de psychotechnique ")).repeated(3);
  s.candidate.surname = QStringLiteral("de La Tour d’Auvergne-Lauraguais-Montmorency");
  s.remarks =
      QString(QStringLiteral("Le candidat a demandé une pause entre les tests. ")).repeated(25);
  const PageLayout crowded = LayOut(s);
  ExpectClean(crowded);
  // No page count is required here, as the long remark may run on to another page; pages are
  // numbered from 0, so this asks for the first one.
  for (const PageItem& item : crowded.items) {
    if (item.text.startsWith(QStringLiteral("Tourneur de Lahy"))) {
      EXPECT_EQ(item.page, 0);
    }
  }
}

TEST(ReportPage, AnOpenSessionIsMarkedProvisionalOnEveryPage) {
  SessionData s = SampleSession();
  // An invalid closing time is what makes the sample an open session.
  s.closedAt = QDateTime();
  // Enough runs and remarks for a second page.
  for (int k = 0; k < 12; ++k) {
    ChronoscopeRun earlier = *s.chronoscope;
    earlier.taken.state = QStringLiteral("arrêté avant la fin, non noté");
    s.others.chronoscope.push_back(earlier);
    s.remarkAdditions.push_back(
        {s.openedAt, QString(QStringLiteral("Observation ajoutée plus tard. ")).repeated(8)});
  }
  const ReportContent content = BuildReport(s);
  ASSERT_FALSE(content.provisional.isEmpty());
  const PageLayout layout = LayOut(s);
  ASSERT_GE(layout.pageCount, 2);
  ExpectClean(layout);
  // One counter per page for each kind of mark. On two pages the result must be {1, 1}: a total of
  // 2 would also accept {2, 0}, with one page marked twice and the other not at all.
  std::vector<int> marks(static_cast<std::size_t>(layout.pageCount), 0);
  std::vector<int> watermarks(marks.size(), 0);
  std::vector<int> identities(marks.size(), 0);
  std::vector<int> numbers(marks.size(), 0);
  for (const PageItem& item : layout.items) {
    const auto page = static_cast<std::size_t>(item.page);
    marks[page] += item.text == content.provisional;
    watermarks[page] += item.kind == PageItem::kWatermark;
    // Whose page and which session, on every page, as well as its number.
    identities[page] += item.text == QStringLiteral("LEFÈVRE Élodie · dossier %1 · séance n° %2")
                                         .arg(s.candidate.fileNumber)
                                         .arg(s.id);
    // Only the end is compared, since the line that holds the page number may begin with other
    // text. `item.page` starts at 0 and the printed number at 1.
    numbers[page] += item.text.endsWith(
        QStringLiteral("Page %1 sur %2").arg(item.page + 1).arg(layout.pageCount));
  }
  EXPECT_EQ(marks, std::vector<int>(marks.size(), 1));
  EXPECT_EQ(watermarks, std::vector<int>(marks.size(), 1));
  EXPECT_EQ(identities, std::vector<int>(marks.size(), 1));
  EXPECT_EQ(numbers, std::vector<int>(marks.size(), 1));

  // The same session, now closed an hour after it opened, must lose every provisional mark.
  s.closedAt = s.openedAt.addSecs(3600);
  for (const PageItem& item : LayOut(s).items) {
    EXPECT_NE(item.kind, PageItem::kWatermark);
    EXPECT_FALSE(item.text.startsWith(QStringLiteral("PROVISOIRE")));
  }
}

TEST(ReportPdf, WritesAnA4PageThatReadsBackWithTheVerdictsAndTheConclusion) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath(QStringLiteral("rapport.pdf"));
  SessionData s = SampleSession(7, 48);
  // With one of the four tests not taken, the page has to show how a missing test reads.
  s.lahy.reset();
  QString error;
  ASSERT_TRUE(WriteReportPdf(s, pdf, &error)) << error.toStdString();
#ifdef Q_OS_WIN
  {
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
  }
  GTEST_SKIP() << "reads the page back with pdfinfo and pdftotext (poppler-utils), which "
                  "Windows lacks; a file's privacy there is its folder's access list";
#endif
  EXPECT_EQ(QFileInfo(pdf).permissions() & kOthers, QFileDevice::Permissions());

  const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
  // The line end after the 1 matters: without it, 10 or 12 pages would match as well.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("pts (A4)"))) << info.toStdString();

  const QString text = PdfText(pdf);
  // PdfText has turned line ends into blanks, so a phrase that wraps on the page is still found.
  // Each text must appear somewhere; their order is not checked.
  for (const QString& expected : {
           QStringLiteral("Centre d’examen psychotechnique de Lyon"),
           QStringLiteral("69007 Lyon"),
           QStringLiteral("Bilan des épreuves psychomotrices"),
           QStringLiteral("Lefèvre"),
           QStringLiteral("Élodie"),
           QStringLiteral("14/03/1998"),
           QStringLiteral("PSY-2026-0815"),
           QStringLiteral("Examinateur : M. Durand"),
           QStringLiteral("Séance n° 42 du 21/12/2026, Poste 2"),
           QStringLiteral("Imprimé le 21/12/2026 à 09:55 · Page 1 sur 1"),
           QStringLiteral("309 ms"),
           QStringLiteral("Vos reflexes sont CORRECTS."),
           QStringLiteral("Votre niveau attentionnel est CORRECT."),
           QStringLiteral("Votre niveau en coordination manuelle est CORRECT."),
           QStringLiteral("ATTENTION : 1 intervalle entre stimuli"),
           QStringLiteral("Non passé"),
           QStringLiteral("Pas de conclusion"),
           QStringLiteral("Observations de l’examinateur"),
           QStringLiteral("lunettes portées"),
           QStringLiteral("Signature de l’examinateur"),
           QStringLiteral("Signature du candidat"),
           // The plots' own texts.
           QStringLiteral("Temps de réaction par stimulus"),
           QStringLiteral("Mauvaise touche"),
           QStringLiteral("Omission"),
           QStringLiteral("Hors route, seconde par seconde"),
           QStringLiteral("Sorties V2"),
       }) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
  }
  EXPECT_FALSE(text.contains(QStringLiteral("habilete manuelle")));
  EXPECT_FALSE(text.contains(QStringLiteral("PROVISOIRE")));
  // The station is named once for the session and not repeated beside each test taken there.
  EXPECT_EQ(text.count(QStringLiteral("Poste 2")), 1);

  // A picture of the page to look at, when asked for.
  const QString shots = qEnvironmentVariable("CONDORA_REPORT_SHOTS");
  if (!shots.isEmpty()) {
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"), pdf,
             QDir(shots).filePath(QStringLiteral("rapport"))});
    // QFile::copy does not overwrite, so a copy left by an earlier run has to be removed first.
    QFile::remove(QDir(shots).filePath(QStringLiteral("rapport.pdf")));
    QFile::copy(pdf, QDir(shots).filePath(QStringLiteral("rapport.pdf")));
  }
}

// Reads the real PDF back page by page, where the ReportPage test above looks only at the layout.
TEST(ReportPdf, AnOpenSessionsPagesEachSayProvisional) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SessionData s = SampleSession();
  s.closedAt = QDateTime();
  // Twelve additions of 248 characters each fill a second page by themselves, without the extra
  // runs used above.
  for (int k = 0; k < 12; ++k) {
    s.remarkAdditions.push_back(
        {s.openedAt, QString(QStringLiteral("Observation ajoutée plus tard. ")).repeated(8)});
  }
  const QString pdf = dir.filePath(QStringLiteral("provisoire.pdf"));
  QString error;
  ASSERT_TRUE(WriteReportPdf(s, pdf, &error)) << error.toStdString();
  // Checked after the write, so that writing an open session's report is tested even where the
  // tools to read it are absent.
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    GTEST_SKIP() << "reads the pages back with pdfinfo and pdftotext (poppler-utils), which "
                    "are not installed here (nor on Windows)";
  }
  const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))))
      << info.toStdString();
  for (const QString& page : {QStringLiteral("1"), QStringLiteral("2")}) {
    // The same number as first and last page limits the text to that page, so a mark on page 1
    // cannot stand in for one missing on page 2.
    const QString text =
        RunTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-f"), page, QStringLiteral("-l"), page, pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("PROVISOIRE : la séance n’est pas close")))
        << "page " << page.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 sur 2").arg(page))) << page.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("LEFÈVRE Élodie · dossier PSY-2026-0815 · séance n° 42")))
        << "page " << page.toStdString() << ":\n"
        << text.toStdString();
  }
  // Pictures of these pages too, at a lower resolution, when the variable names a folder.
  const QString shots = qEnvironmentVariable("CONDORA_REPORT_SHOTS");
  if (!shots.isEmpty()) {
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
             QDir(shots).filePath(QStringLiteral("provisoire"))});
  }
}

// Covers two targets that cannot be written: a path taken by a folder, and a file in a folder that
// does not exist.
TEST(ReportPdf, AFailedWriteSaysSoAndKeepsWhatWasThere) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString error;
  // A folder where the file should go.
  const QString folder = dir.filePath(QStringLiteral("rapport.pdf"));
  // The folder bears the very name the PDF is to have, so the write must fail and must not remove
  // the folder to make room.
  ASSERT_TRUE(QDir().mkdir(folder));
  EXPECT_FALSE(WriteReportPdf(SampleSession(), folder, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Impossible d’écrire"))) << error.toStdString();
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_FALSE(
      WriteReportPdf(SampleSession(), dir.filePath(QStringLiteral("absent/r.pdf")), &error));
  // Neither failure may leave a file behind, not even a partial one. The folder named rapport.pdf
  // is not counted, as only files are listed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

}  // namespace
}  // namespace condora::report
