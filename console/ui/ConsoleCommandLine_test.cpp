// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The console run as a process, for what only its whole start-up shows: the
// exit status and the one line it writes when it cannot start.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "console/Records.h"
#include "console/RecoveryFile.h"
#include "console/TestDatabases.h"
#include "testsupport/Files.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace condora::console {
namespace {

struct Outcome {
  int status = -1;
  QString error;   // standard error
  QString output;  // standard output
};

class ConsoleCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    env_ = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY"}) {
      env_.remove(QString::fromLatin1(name));
    }
    env_.insert(QStringLiteral("HOME"), home_.path());
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }

  Outcome Run(const QStringList& arguments) {
    QProcess console;
    console.setProcessEnvironment(env_);
    console.setWorkingDirectory(home_.path());
    console.start(QStringLiteral(CONDORA_CONSOLE), arguments);
    EXPECT_TRUE(console.waitForStarted(10000));
    // A console that waits (a box, a window) would fail here, not hang.
    if (!console.waitForFinished(20000)) {
      console.kill();
      console.waitForFinished(5000);
      ADD_FAILURE() << "still running after 20 s: " << arguments.join(u' ').toStdString();
    }
    return {console.exitStatus() == QProcess::NormalExit ? console.exitCode() : -1,
            QString::fromLocal8Bit(console.readAllStandardError()),
            QString::fromLocal8Bit(console.readAllStandardOutput())};
  }

  // Records with one session of a candidate, for the report and the export.
  QString RecordsWithASession() {
    QString path = home_.filePath(QStringLiteral("centre.sqlite"));
    QString error;
    std::unique_ptr<Records> records = Records::Open(DatabaseTarget::Sqlite(path), &error);
    EXPECT_TRUE(records) << error.toStdString();
    Candidate c;
    c.surname = QStringLiteral("Roux");
    c.firstName = QStringLiteral("Léa");
    c.birthDate = QDate(1999, 4, 1);
    c.fileNumber = QStringLiteral("R-1");
    Session s;
    s.candidateId = records->AddCandidate(c, &error).value_or(0);
    s.examiner = QStringLiteral("M. Blanc");
    s.stationName = QStringLiteral("Poste 1");
    s.stationHost = QStringLiteral("127.0.0.1");
    s.stationPort = 1233;
    s.openedAt = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(records->OpenSession(s, &error).value_or(0), 1) << error.toStdString();
    return path;
  }

  QTemporaryDir home_;
  QProcessEnvironment env_;
};

bool OneLine(const QString& text) { return text.trimmed().count(u'\n') == 0 && !text.isEmpty(); }

// What the console cannot start with ends it at once with the options'
// status and one line, in window mode as in batch mode, before any window.
TEST_F(ConsoleCommandLineTest, WhatItCannotStartWithEndsItWithOneLine) {
  struct Case {
    const char* name;
    QStringList arguments;
    std::vector<std::pair<const char*, const char*>> environment;  // "" removes
    const char* says;
  };
  const std::vector<Case> cases{
      {"an address of no known kind",
       {"--database", "postgresq://u:secret@db.example/centre"},
       {},
       "postgresq://"},
      {"the same in batch mode",
       {"--database", "mysql://u:secret@db.example/centre", "--export-csv", "out"},
       {},
       "mysql://"},
      {"no home and no configuration folder", {}, {{"HOME", ""}}, "HOME"},
      {"a relative configuration folder",
       {},
       {{"HOME", ""}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "/tmp"}},
       "XDG_CONFIG_HOME"},
      {"no data folder for a batch export", {"--export-csv", "out"}, {{"HOME", ""}}, "--database"},
      {"no display", {}, {{"QT_QPA_PLATFORM", ""}}, "DISPLAY"},
  };
  for (const Case& c : cases) {
#ifdef Q_OS_WIN
    // HOME, the XDG folders and DISPLAY are POSIX's: Windows has its own
    // folders for every user, and always a display.
    if (!c.environment.empty()) {
      continue;
    }
#endif
    SCOPED_TRACE(c.name);
    const QProcessEnvironment saved = env_;
    for (const auto& [name, value] : c.environment) {
      if (*value == '\0') {
        env_.remove(QString::fromLatin1(name));
      } else {
        env_.insert(QString::fromLatin1(name), QString::fromLatin1(value));
      }
    }
    const Outcome out = Run(c.arguments);
    env_ = saved;
    EXPECT_EQ(out.status, 2) << out.error.toStdString();
    EXPECT_TRUE(OneLine(out.error)) << out.error.toStdString();
    EXPECT_TRUE(out.error.contains(QString::fromUtf8(c.says))) << out.error.toStdString();
    EXPECT_FALSE(out.error.contains(QStringLiteral("secret")));
  }
  // Nothing was made anywhere: no folder named after the address, no records.
  EXPECT_EQ(QDir(home_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
}

// A display that is named but cannot be opened: one line and status 2, not
// Qt's abort.
TEST_F(ConsoleCommandLineTest, ADisplayThatCannotBeOpenedEndsItWithOneLine) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows has no display to name: its window system is always there";
#endif
  env_.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env_.insert(QStringLiteral("DISPLAY"), QStringLiteral("127.0.0.1:59999"));
  const Outcome out = Run({});
  EXPECT_EQ(out.status, 2) << out.error.toStdString();
  EXPECT_TRUE(OneLine(out.error)) << out.error.toStdString();
  EXPECT_TRUE(out.error.contains(QStringLiteral("127.0.0.1:59999"))) << out.error.toStdString();
}

// A destination that is a symbolic link is refused with a message, and the
// file it names is left as it was.
TEST_F(ConsoleCommandLineTest, ReportsAndExportsNeverWriteThroughALink) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
  const QString records = RecordsWithASession();
  const QString target = home_.filePath(QStringLiteral("precious"));
  testsupport::WriteBytes(target, "keep me");
  const QString out = home_.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  ASSERT_TRUE(QFile::link(target, out + QStringLiteral("/resultats.csv")));
  ASSERT_TRUE(QFile::link(target, home_.filePath(QStringLiteral("report.pdf"))));

  const Outcome csv = Run({"--database", records, "--export-csv", out});
  EXPECT_EQ(csv.status, 1);
  EXPECT_TRUE(csv.error.contains(QStringLiteral("lien symbolique"))) << csv.error.toStdString();
  EXPECT_FALSE(QFile::exists(out + QStringLiteral("/etapes.csv")));

  const Outcome pdf =
      Run({"--database", records, "--report", "1", home_.filePath(QStringLiteral("report.pdf"))});
  EXPECT_EQ(pdf.status, 1);
  EXPECT_TRUE(pdf.error.contains(QStringLiteral("lien symbolique"))) << pdf.error.toStdString();
  EXPECT_EQ(testsupport::ReadBytes(target), QByteArray("keep me"));
  EXPECT_TRUE(QFileInfo(home_.filePath(QStringLiteral("report.pdf"))).isSymLink());

  ASSERT_TRUE(QFile::link(target, home_.filePath(QStringLiteral("normes.csv"))));
  const Outcome norms =
      Run({"--database", records, "--export-norms", home_.filePath(QStringLiteral("normes.csv"))});
  EXPECT_EQ(norms.status, 1);
  EXPECT_TRUE(norms.error.contains(QStringLiteral("lien symbolique"))) << norms.error.toStdString();
  EXPECT_EQ(testsupport::ReadBytes(target), QByteArray("keep me"));

  // The same report and norms to plain names are written.
  EXPECT_EQ(Run({"--database", records, "--report", "1", home_.filePath("ok.pdf")}).status, 0);
  EXPECT_EQ(Run({"--database", records, "--export-norms", home_.filePath("ok.csv")}).status, 0);
  EXPECT_TRUE(testsupport::ReadBytes(home_.filePath("ok.csv"))
                  .contains("score;tranche_age;permis;n;p10;p25;p50;p75;p90"));
  // Commas and points for a script that asks for them.
  EXPECT_EQ(
      Run({"--database", records, "--export-norms", home_.filePath("point.csv"), "--csv-point"})
          .status,
      0);
  EXPECT_TRUE(testsupport::ReadBytes(home_.filePath("point.csv"))
                  .contains("score,tranche_age,permis,n,p10,p25,p50,p75,p90"));
#endif
}

// Records of the schema before the norms' tables, in which one candidate's
// birth date cannot be read, are brought up to date by the export's start:
// on SQLite and on PostgreSQL alike the export is written, with the same
// rows, says what it left out, and ends with status 0.
TEST_F(ConsoleCommandLineTest, TheNormsExportLeavesAnUnreadableBirthDateOutOnBothDatabases) {
  std::vector<QByteArray> exports;
  for (const DatabaseTarget::Kind kind :
       {DatabaseTarget::Kind::kSqlite, DatabaseTarget::Kind::kPostgres}) {
    SCOPED_TRACE(kind == DatabaseTarget::Kind::kSqlite ? "SQLite" : "PostgreSQL");
    DatabaseTarget target = DatabaseTarget::Sqlite(home_.filePath(QStringLiteral("n.sqlite")));
    QString address = target.path;
    DatabaseTarget admin;
    if (kind == DatabaseTarget::Kind::kPostgres) {
      address = qEnvironmentVariable("CONDORA_TEST_POSTGRES");
      QString error;
      const std::optional<DatabaseTarget> server = DatabaseTarget::Parse(address, &error);
      if (!server) {
        continue;  // no server for this run: SQLite alone
      }
      admin = *server;
      target = admin;
      target.databaseName =
          QStringLiteral("condora_cli_%1").arg(QRandomGenerator::global()->generate());
      ASSERT_TRUE(AdminQuery(admin, QStringLiteral("CREATE DATABASE ") + target.databaseName));
      address.replace(QStringLiteral("/") + admin.databaseName + QStringLiteral("?"),
                      QStringLiteral("/") + target.databaseName + QStringLiteral("?"));
    }
    {
      QString error;
      std::unique_ptr<Records> records = Records::Open(target, &error);
      ASSERT_TRUE(records) << error.toStdString();
      const QDateTime day(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
      for (int i = 0; i < 3; ++i) {
        Candidate c;
        c.surname = QStringLiteral("Nom%1").arg(i);
        c.firstName = QStringLiteral("Léa");
        c.birthDate = QDate(1990, 4, 1 + i);
        c.fileNumber = QStringLiteral("F-%1").arg(i);
        Session s;
        s.candidateId = records->AddCandidate(c, &error).value_or(0);
        s.examiner = QStringLiteral("M. Blanc");
        s.stationName = QStringLiteral("Poste %1").arg(i);
        s.openedAt = day.addDays(i);
        const qint64 session = records->OpenSession(s, &error).value_or(0);
        ASSERT_NE(session, 0) << error.toStdString();
        TestRun run;
        run.test = TestId::kVcm;
        run.state = RunState::kComplete;
        run.vcm = VcmFigures{3 + i, 1, 40};
        run.deposit = Deposit{4 + i, 0};
        ASSERT_EQ(records->SaveRun(session, 1, run), WriteStatus::kWritten);
        ASSERT_TRUE(records->CloseSession(session, day.addDays(i).addSecs(3600), &error));
      }
      // The version before: its norms' tables go, and one birth date is
      // written as no console writes it.
      QSqlDatabase db = QSqlDatabase::database(records->connectionName());
      for (const QString& statement :
           {QStringLiteral("DROP TABLE norm_member"), QStringLiteral("DROP TABLE norm_left_out"),
            QStringLiteral("DROP TABLE norm_count"),
            QStringLiteral(
                "UPDATE candidate SET birth_date = 'inconnue' WHERE file_number = 'F-1'"),
            QStringLiteral("UPDATE condora_meta SET value = '%1' WHERE key = 'schema'")
                .arg(kRecordsSchemaVersion - 1)}) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
      }
    }
    const QString csv = home_.filePath(QStringLiteral("normes-%1.csv").arg(exports.size()));
    const Outcome out = Run({"--database", address, "--export-norms", csv});
    EXPECT_EQ(out.status, 0) << out.error.toStdString();
    EXPECT_TRUE(out.output.contains(QStringLiteral("1 candidat à la date de naissance illisible")))
        << out.output.toStdString();
    exports.push_back(testsupport::ReadBytes(csv));
    EXPECT_TRUE(exports.back().contains("vcm_erreurs;25-44;légers;2;"));
    EXPECT_TRUE(exports.back().contains("vcm_erreurs;;;1;;;;;;;;date_naissance_illisible"));
    if (kind == DatabaseTarget::Kind::kPostgres) {
      EXPECT_TRUE(AdminQuery(admin, QStringLiteral("DROP DATABASE ") + target.databaseName));
    }
  }
  if (exports.size() == 2) {
    EXPECT_EQ(exports[0], exports[1]);
  }
}

// A damaged records file stops an export and a report with a status that
// says so and a message that names the damage; the file is left untouched.
TEST_F(ConsoleCommandLineTest, ADamagedRecordsFileStopsExportsAndReports) {
  const QString records = RecordsWithASession();
  QByteArray bytes = testsupport::ReadBytes(records);
  for (qsizetype i = 2 * 4096; i < bytes.size(); i += 7) bytes[i] = char(0xA5);
  testsupport::WriteBytes(records, bytes);
  for (const QStringList& arguments :
       {QStringList{"--database", records, "--export-csv", home_.filePath("out")},
        QStringList{"--database", records, "--report", "1", home_.filePath("r.pdf")},
        QStringList{"--database", records, "--export-norms", home_.filePath("n.csv")}}) {
    const Outcome out = Run(arguments);
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(out.error.contains(QStringLiteral("endommagé"))) << out.error.toStdString();
  }
  EXPECT_EQ(testsupport::ReadBytes(records), bytes);
  EXPECT_FALSE(QFileInfo::exists(home_.filePath("out")));
}

// A VCM run of the session that an earlier console could not store and kept
// for its next start: an export or a report replays it first and shows it;
// one that cannot be replayed stops them, saying what waits.
TEST_F(ConsoleCommandLineTest, BatchCommandsReplayWhatWaitsOrSaySo) {
  const QString records = RecordsWithASession();
  std::vector<RecordWrite> run(2);
  for (RecordWrite& w : run) {
    w.raw.stationName = QStringLiteral("Poste 1");
    w.raw.stationAddress = QStringLiteral("127.0.0.1:1233");
    w.raw.sessionId = 1;
    w.raw.atMs = QDateTime::currentMSecsSinceEpoch();
  }
  run[0].raw.direction = RawEntry::Direction::kSent;
  run[0].raw.bytes = "govcm";
  run[0].raw.key = QStringLiteral("k1");
  run[1].raw.bytes = "vcm;2;1;47;";
  run[1].raw.key = QStringLiteral("k2");
  const QString place = records + QStringLiteral(".reprise");
  QString written;
  QString error;
  ASSERT_TRUE(KeepInRecoveryFile(place, run, &written, &error)) << error.toStdString();
#ifdef Q_OS_UNIX
  // Not private: it is not replayed, and nothing is exported.
  ASSERT_EQ(::chmod(QFile::encodeName(written), 0644), 0);
  const Outcome refused = Run({"--database", records, "--export-csv", home_.filePath("out")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.error.contains(QDir::toNativeSeparators(written)))
      << refused.error.toStdString();
  EXPECT_TRUE(refused.error.contains(QStringLiteral("lisible par d'autres")))
      << refused.error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(home_.filePath("out/resultats.csv")));
  const Outcome noReport =
      Run({"--database", records, "--report", "1", home_.filePath(QStringLiteral("r.pdf"))});
  EXPECT_EQ(noReport.status, 1) << noReport.error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(home_.filePath("r.pdf")));
  ASSERT_EQ(::chmod(QFile::encodeName(written), 0600), 0);
#endif
  const Outcome csv = Run({"--database", records, "--export-csv", home_.filePath("out")});
  EXPECT_EQ(csv.status, 0) << csv.error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(written));
  const QByteArray exported = testsupport::ReadBytes(home_.filePath("out/resultats.csv"));
  EXPECT_TRUE(exported.contains("47")) << exported.toStdString();
}

// The console that cannot start shows why in a box; asked to end by the
// system meanwhile, it ends cleanly with its failure status.
TEST_F(ConsoleCommandLineTest, AStartFailureBoxEndsCleanlyOnSigterm) {
#ifndef Q_OS_UNIX
  GTEST_SKIP() << "SIGTERM is a POSIX system's";
#else
  const QString records = RecordsWithASession();
  QByteArray bytes = testsupport::ReadBytes(records);
  for (qsizetype i = 2 * 4096; i < bytes.size(); i += 7) bytes[i] = char(0xA5);
  testsupport::WriteBytes(records, bytes);
  QProcess console;
  console.setProcessEnvironment(env_);
  console.start(QStringLiteral(CONDORA_CONSOLE), {"--database", records});
  ASSERT_TRUE(console.waitForStarted(10000));
  QByteArray said;
  for (int i = 0; i < 200 && !said.contains("endommag"); ++i) {
    console.waitForReadyRead(100);
    said += console.readAllStandardError();
  }
  ASSERT_TRUE(said.contains("endommag")) << said.toStdString();
  ASSERT_EQ(console.state(), QProcess::Running) << "the box is open";
  console.terminate();
  ASSERT_TRUE(console.waitForFinished(10000));
  EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(console.exitCode(), 1);
#endif
}

}  // namespace
}  // namespace condora::console
