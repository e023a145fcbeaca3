// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// A session's report and the CSV export written by the console's command
// line, from records holding the recorded link traffic of a real station's
// chronoscope and coordination runs. (The live chain, station to report, is
// the console's end-to-end test.)

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "console/Records.h"
#include "testsupport/LinkRecordings.h"

namespace condora::report {
namespace {

bool HaveTools() {
  for (const char* tool : {"pdftotext", "pdfinfo"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      return false;
    }
  }
  return true;
}

QString Tool(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  tool.waitForFinished(15000);
  return QString::fromUtf8(tool.readAllStandardOutput());
}

class ReportEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) {
      GTEST_SKIP() << "needs poppler-utils (scripts/install-deps.sh)";
    }
    ASSERT_TRUE(home_.isValid());
    // Kept for a look when a folder for pictures is named.
    home_.setAutoRemove(qEnvironmentVariableIsEmpty("CONDORA_REPORT_SHOTS"));
    database_ = home_.filePath(QStringLiteral("records.sqlite"));
  }

  // Records one closed session of these recordings; its number.
  qint64 StoreSession(std::initializer_list<const char*> recordings) {
    QString error;
    std::unique_ptr<console::Records> records =
        console::Records::Open(console::DatabaseTarget::Sqlite(database_), &error);
    EXPECT_TRUE(records) << error.toStdString();
    if (!records) {
      return 0;
    }
    console::Candidate candidate;
    candidate.surname = QStringLiteral("Lefèvre");
    candidate.firstName = QStringLiteral("Élodie");
    candidate.birthDate = QDate(1999, 4, 12);
    candidate.fileNumber = QStringLiteral("E2E-2026");
    const std::vector<console::RawEntry> log = testsupport::RecordedSession(recordings);
    console::Session session;
    session.candidateId = *records->AddCandidate(candidate, &error);
    session.examiner = QStringLiteral("M. Durand");
    session.stationName = QStringLiteral("Poste 1");
    session.stationHost = QStringLiteral("127.0.0.1");
    session.stationPort = 1233;
    session.openedAt = QDateTime::fromMSecsSinceEpoch(log.front().atMs - 1000, Qt::UTC);
    const qint64 id = *records->OpenSession(session, &error);
    for (console::RawEntry entry : log) {
      entry.stationName = session.stationName;
      entry.stationAddress = QStringLiteral("127.0.0.1:1233");
      entry.sessionId = id;
      EXPECT_EQ(records->AppendRaw(entry), console::WriteStatus::kWritten);
    }
    EXPECT_TRUE(records->RebuildSession(id, &error)) << error.toStdString();
    EXPECT_TRUE(records->CloseSession(
        id, QDateTime::fromMSecsSinceEpoch(log.back().atMs + 1000, Qt::UTC), &error))
        << error.toStdString();
    return id;
  }

  int Console(const QStringList& args, QString* out) {
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));  // the commands need no display
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    console.setProcessEnvironment(env);
    console.start(QStringLiteral(CONDORA_CONSOLE),
                  QStringList{QStringLiteral("--database"), database_} + args);
    console.waitForFinished(60000);
    *out = QString::fromUtf8(console.readAllStandardOutput() + console.readAllStandardError());
    return console.exitStatus() == QProcess::NormalExit ? console.exitCode() : -1;
  }

  QTemporaryDir home_;
  QString database_;
};

TEST_F(ReportEndToEndTest, ARecordedSessionPrintsToOnePageAndExports) {
  const qint64 session = StoreSession({"chronoscope.link", "coordination.link"});
  ASSERT_NE(session, 0);

  // The report from the command line, with no display.
  const QString pdf = home_.filePath(QStringLiteral("rapport.pdf"));
  QString out;
  ASSERT_EQ(Console({QStringLiteral("--report"), QString::number(session), pdf}, &out), 0)
      << out.toStdString();
  EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {pdf})
                  .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
  const QString text =
      Tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
          .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
  for (const QString& expected :
       {QStringLiteral("Lefèvre"), QStringLiteral("E2E-2026"), QStringLiteral("M. Durand"),
        QStringLiteral(", Poste 1"), QStringLiteral("Vos reflexes"),
        QStringLiteral(" entre stimuli"),  // the timing note, with or without a warning
        QStringLiteral("Temps de réaction par stimulus"),
        QStringLiteral("Hors route, seconde par seconde"), QStringLiteral("Non passé"),
        QStringLiteral("Pas de conclusion")}) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
  }
  EXPECT_EQ(text.count(QStringLiteral("Non passé")), 2);  // VCM and Lahy

  const QString shots = qEnvironmentVariable("CONDORA_REPORT_SHOTS");
  if (!shots.isEmpty()) {
    QFile::remove(QDir(shots).filePath(QStringLiteral("rapport-station.pdf")));
    QFile::copy(pdf, QDir(shots).filePath(QStringLiteral("rapport-station.pdf")));
  }

  // The CSV export: the two results, and their figures.
  const QString folder = home_.filePath(QStringLiteral("export"));
  ASSERT_EQ(Console({QStringLiteral("--export-csv"), folder}, &out), 0) << out.toStdString();
  QFile results(QDir(folder).filePath(QStringLiteral("resultats.csv")));
  ASSERT_TRUE(results.open(QIODevice::ReadOnly));
  const QByteArray rows = results.readAll();
  EXPECT_EQ(rows.count("\r\n"), 3) << rows.toStdString();
  EXPECT_TRUE(rows.contains(",chronoscope,"));
  EXPECT_TRUE(rows.contains(",coordination,"));
}

// A candidate's own file, the journal and an erasure, from the command line
// as an administrator's script would run them.
TEST_F(ReportEndToEndTest, ACandidatesFileTheJournalAndAnErasureFromTheCommandLine) {
  const qint64 session = StoreSession({"chronoscope.link"});
  ASSERT_NE(session, 0);
  QString out;
  const QString folder = home_.filePath(QStringLiteral("dossier"));
  ASSERT_EQ(
      Console({QStringLiteral("--export-candidate"), QStringLiteral("E2E-2026"), folder}, &out), 0)
      << out.toStdString();
  const QString report =
      QDir(folder).filePath(QStringLiteral("compte-rendu-seance-%1.pdf").arg(session));
  EXPECT_TRUE(out.contains(QDir::toNativeSeparators(report))) << out.toStdString();
  EXPECT_TRUE(Tool(QStringLiteral("pdftotext"), {report, QStringLiteral("-")})
                  .contains(QStringLiteral("E2E-2026")));
  EXPECT_NE(Console({QStringLiteral("--export-candidate"), QStringLiteral("E2E"), folder}, &out), 0)
      << "a file number is matched whole";
  EXPECT_TRUE(out.contains(QStringLiteral("« E2E »"))) << out.toStdString();

  // Without --yes nothing is erased.
  EXPECT_EQ(Console({QStringLiteral("--erase-candidate"), QStringLiteral("E2E-2026")}, &out), 2);
  ASSERT_EQ(Console({QStringLiteral("--erase-candidate"), QStringLiteral("E2E-2026"),
                     QStringLiteral("--yes")},
                    &out),
            0)
      << out.toStdString();
  QByteArray stored;
  for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
    QFile file(database_ + suffix);
    if (file.open(QIODevice::ReadOnly)) {
      stored += file.readAll();
    }
  }
  EXPECT_FALSE(stored.contains("E2E-2026"));
  EXPECT_FALSE(stored.contains(QStringLiteral("Lefèvre").toUtf8()));

  // The journal says what was done, and to a candidate erased since, with
  // no name.
  const QString journal = home_.filePath(QStringLiteral("journal.csv"));
  ASSERT_EQ(Console({QStringLiteral("--export-journal"), journal}, &out), 0) << out.toStdString();
  QFile rows(journal);
  ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(rows.readAll());
  for (const QString& action :
       {QStringLiteral("Candidat inscrit"), QStringLiteral("Séance ouverte"),
        QStringLiteral("Séance close"), QStringLiteral("Dossier du candidat remis"),
        QStringLiteral("Candidat effacé"), QStringLiteral("(effacé)")}) {
    EXPECT_TRUE(text.contains(action)) << action.toStdString() << "\n" << text.toStdString();
  }
  EXPECT_FALSE(text.contains(QStringLiteral("Lefèvre")));
  EXPECT_FALSE(text.contains(QStringLiteral("E2E-2026")));
}

}  // namespace
}  // namespace condora::report
