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

// Runs the console program as a separate process on a SQLite file and checks what it writes: PDFs
// through pdftotext and pdfinfo, CSV files as text, and the database as raw bytes. Each test first
// fills the database in this process with StoreSession, which lets go of its records on return,
// and then calls Console on the same file. The fixture gives every test its own temporary folder
// and database, so the tests can run in any order. Without the two poppler tools they are skipped.
bool HaveTools() {
  for (const char* tool : {"pdftotext", "pdfinfo"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      return false;
    }
  }
  return true;
}

// Only standard output comes back; the exit code and standard error are not looked at. A tool that
// cannot start therefore gives an empty string, and the failure shows in the callers' checks for
// expected text. The wait is bounded to 15 s so that a stuck tool cannot hang the test.
QString Tool(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  tool.waitForFinished(15000);
  return QString::fromUtf8(tool.readAllStandardOutput());
}

// googletest builds a new fixture for each test, so the folder, the database and the settings kept
// under it are not carried from one test to the next.
class ReportEndToEndTest : public ::testing::Test {
 protected:
  // A skip or a failed ASSERT here keeps the test's body from running, so the bodies may rely on
  // the tools, the folder and `database_`. Only the path is set here; the records are opened in
  // StoreSession.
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
    // ASSERT needs a function returning void, so the failure is noted by the EXPECT and 0 is
    // returned. Callers must check for 0 before they use the number.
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
    // The session opens one second before the first recorded entry and closes one second after the
    // last, so all the traffic falls within it. This needs at least one entry in the log.
    session.openedAt = QDateTime::fromMSecsSinceEpoch(log.front().atMs - 1000, Qt::UTC);
    const qint64 id = *records->OpenSession(session, &error);
    // Taken by copy, because each entry is given this session's number and station before it is
    // stored.
    for (console::RawEntry entry : log) {
      entry.stationName = session.stationName;
      entry.stationAddress = QStringLiteral("127.0.0.1:1233");
      entry.sessionId = id;
      EXPECT_EQ(records->AppendRaw(entry), console::WriteStatus::kWritten);
    }
    // No run is saved directly here: the session's runs come from the raw entries just appended.
    // The rebuild therefore has to follow the last of them, and it is done before the close.
    EXPECT_TRUE(records->RebuildSession(id, &error)) << error.toStdString();
    EXPECT_TRUE(records->CloseSession(
        id, QDateTime::fromMSecsSinceEpoch(log.back().atMs + 1000, Qt::UTC), &error))
        << error.toStdString();
    return id;
  }

  // Gives the program's exit code, or -1 when it crashed. `out` is replaced on each call by the
  // whole of standard output followed by standard error, so messages from the two are not in the
  // order they were written.
  int Console(const QStringList& args, QString* out, const QString& lang = QString()) {
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!lang.isEmpty()) {
      // These variables take precedence over LANG, so one left over from the caller's environment
      // would hide the locale under test.
      for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANGUAGE"}) {
        env.remove(QString::fromLatin1(name));
      }
      env.insert(QStringLiteral("LANG"), lang);
    }
    env.remove(QStringLiteral("DISPLAY"));  // the commands need no display
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Settings and data go under the test's folder, so the user's own neither influence the run
    // nor are changed by it.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    console.setProcessEnvironment(env);
    // The program's path is a string fixed at build time. The database option comes ahead of the
    // caller's arguments, so every command works on the fixture's file.
    console.start(QStringLiteral(CONDORA_CONSOLE),
                  QStringList{QStringLiteral("--database"), database_} + args);
    console.waitForFinished(60000);
    *out = QString::fromUtf8(console.readAllStandardOutput() + console.readAllStandardError());
    // After a crash the exit code means nothing; -1 keeps it from passing for a success.
    return console.exitStatus() == QProcess::NormalExit ? console.exitCode() : -1;
  }

  // Removed with all it holds when the fixture is destroyed, unless SetUp turned that off.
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
  // The line end in the pattern matters: without it a report of 10 or 12 pages would match as
  // well.
  EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {pdf})
                  .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
  // The "-" sends the text to standard output. Runs of white space become one blank, so a sentence
  // that the page layout breaks over two lines is still found.
  const QString text =
      Tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
          .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
  // The comma before the station's name ties it to the session line, which reads like "Séance n°
  // 42 du 21/12/2026, Poste 2". "Vos reflexes" is only the start of a verdict, so the check does
  // not depend on the level reached.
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

  // French whatever the system's locale: printed again under each, the
  // report reads the same.
  for (const QString& lang : {QStringLiteral("C"), QStringLiteral("en_US.UTF-8")}) {
    // One file per locale, so a print that failed cannot be mistaken for the one before it.
    const QString other = home_.filePath(QStringLiteral("rapport-%1.pdf").arg(lang));
    ASSERT_EQ(Console({QStringLiteral("--report"), QString::number(session), other}, &out, lang), 0)
        << out.toStdString();
    const QString read =
        Tool(QStringLiteral("pdftotext"), {other, QStringLiteral("-")})
            .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    // Each of these would change with the locale: 12 April 1999 has its day first, where American
    // order gives 04/12/1999, and the two figures have a decimal comma.
    for (const QString& expected :
         {QStringLiteral("Date de naissance : 12/04/1999"), QStringLiteral("Écart type : 5,5 ms"),
          QStringLiteral("Durée vérifiée par la console : 50,02 s")}) {
      EXPECT_TRUE(read.contains(expected))
          << lang.toStdString() << ": " << expected.toStdString() << "\n"
          << read.toStdString();
    }
  }

  const QString shots = qEnvironmentVariable("CONDORA_REPORT_SHOTS");
  if (!shots.isEmpty()) {
    // QFile::copy does not overwrite, so the picture of an earlier run has to go first.
    QFile::remove(QDir(shots).filePath(QStringLiteral("rapport-station.pdf")));
    QFile::copy(pdf, QDir(shots).filePath(QStringLiteral("rapport-station.pdf")));
  }

  // The CSV export: the two results, and their figures.
  const QString folder = home_.filePath(QStringLiteral("export"));
  ASSERT_EQ(Console({QStringLiteral("--export-csv"), folder}, &out), 0) << out.toStdString();
  QFile results(QDir(folder).filePath(QStringLiteral("resultats.csv")));
  ASSERT_TRUE(results.open(QIODevice::ReadOnly));
  const QByteArray rows = results.readAll();
  // Three line ends: the heading line and one row for each of the two runs.
  EXPECT_EQ(rows.count("\r\n"), 3) << rows.toStdString();
  // With the separators on both sides, the name must fill a whole field.
  EXPECT_TRUE(rows.contains(";chronoscope;"));
  EXPECT_TRUE(rows.contains(";coordination;"));
  EXPECT_TRUE(rows.contains(";50,02;")) << "the run's length, with a decimal comma";

  // Commas and points for a script that asks for them.
  ASSERT_EQ(Console({QStringLiteral("--export-csv"), folder, QStringLiteral("--csv-point")}, &out),
            0)
      << out.toStdString();
  // The second export went to the same file name. Closing and opening again reads the new contents
  // from the start; an open QFile cannot be opened a second time.
  results.close();
  ASSERT_TRUE(results.open(QIODevice::ReadOnly));
  const QByteArray points = results.readAll();
  EXPECT_TRUE(points.contains(",coordination,"));
  EXPECT_TRUE(points.contains(",50.02,"));
}

// Others of the candidate's group with a chronoscope run each, closed: the
// population the local ranks are taken on.
void StoreGroup(console::Records& records, int count, const QDateTime& at,
                std::vector<qint64>* candidates) {
  for (int i = 0; i < count; ++i) {
    QString error;
    console::Candidate c;
    c.surname = QStringLiteral("Groupe");
    c.firstName = QString::number(i);
    c.birthDate = QDate(1999, 1, 1);
    c.fileNumber = QStringLiteral("G-%1").arg(i);
    const std::optional<qint64> id = records.AddCandidate(c, &error);
    // A failed ASSERT leaves this helper only, not the test that called it.
    ASSERT_TRUE(id) << error.toStdString();
    candidates->push_back(*id);
    console::Session session;
    session.candidateId = *id;
    session.examiner = QStringLiteral("M. Durand");
    session.stationName = QStringLiteral("Poste 2");
    // One session an hour going back from `at`, each closed after half an hour, so none overlap
    // and all end before `at`. The first opens two hours before it; with 32 candidates the last
    // opens 33 hours before.
    session.openedAt = at.addSecs(-3600 * (i + 2));
    const std::optional<qint64> sid = records.OpenSession(session, &error);
    ASSERT_TRUE(sid) << error.toStdString();
    console::TestRun run;
    run.test = console::TestId::kChronoscope;
    run.state = console::RunState::kComplete;
    // Scores are spread so that ranks have something to tell apart: times go up by 3 ms and errors
    // cycle through 0, 1 and 2. For i = 31 the deposit is 293 ms and 1 error, and the mean below
    // is 293.25, of which the deposit is the truncated value.
    run.deposit = console::Deposit{200 + 3 * i, i % 3};
    run.chronoscope.mean = 200.25 + 3 * i;
    run.chronoscope.stepCount = 17;
    run.chronoscope.missed = i % 3;
    for (int k = 1; k <= 17; ++k) {
      run.chronoscope.steps.push_back(
          console::ChronoscopeStep{k, console::StepOutcome::kCorrect, 300.0, true});
    }
    ASSERT_EQ(records.SaveRun(*sid, 1, run), console::WriteStatus::kWritten);
    ASSERT_TRUE(records.CloseSession(*sid, session.openedAt.addSecs(1800), &error));
  }
}

// A signed report does not change: printed again after a candidate of its
// norm group was deleted, it gives the figures it gave, says it is a
// duplicate and that today's records would rank otherwise; a remark added
// since follows it.
TEST_F(ReportEndToEndTest, AClosedSessionsReportPrintedAgainAfterADeletionIsTheSameDuplicate) {
  const qint64 session = StoreSession({"chronoscope.link", "coordination.link"});
  ASSERT_NE(session, 0);
  std::vector<qint64> group;
  {
    // The block ends the life of this Records object before the console process opens the same
    // database.
    QString error;
    std::unique_ptr<console::Records> records =
        console::Records::Open(console::DatabaseTarget::Sqlite(database_), &error);
    ASSERT_TRUE(records) << error.toStdString();
    // The group is placed in time from the session's own opening, and the candidates' numbers are
    // kept so that one can be deleted later.
    StoreGroup(*records, 32, records->FindSession(session)->openedAt, &group);
  }
  const auto report = [&](const QString& name) {
    const QString pdf = home_.filePath(name);
    QString out;
    EXPECT_EQ(Console({QStringLiteral("--report"), QString::number(session), pdf}, &out), 0)
        << out.toStdString();
    return Tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
  };
  // Finds the first group size printed in a report. The two prints are compared on this whole
  // match.
  const QRegularExpression n(QStringLiteral("n = (\\d+)"));
  const QString first = report(QStringLiteral("premier.pdf"));
  const QRegularExpressionMatch ranked = n.match(first);
  ASSERT_TRUE(ranked.hasMatch()) << first.toStdString();
  EXPECT_FALSE(first.contains(QStringLiteral("DUPLICATA")));
  EXPECT_TRUE(first.contains(QStringLiteral("% du groupe a fait moins bien (n = ")))
      << first.toStdString();
  EXPECT_TRUE(first.contains(
      QStringLiteral("LEFÈVRE Élodie · dossier E2E-2026 · séance n° %1").arg(session)))
      << first.toStdString();

  {
    // Both changes are made after the first print, and the records are released before the second
    // one.
    QString error;
    std::unique_ptr<console::Records> records =
        console::Records::Open(console::DatabaseTarget::Sqlite(database_), &error);
    ASSERT_TRUE(records) << error.toStdString();
    ASSERT_TRUE(records->DeleteCandidate(group.front(), &error)) << error.toStdString();
    ASSERT_TRUE(records->AddRemark(session, QDateTime::currentDateTimeUtc(),
                                   QStringLiteral("Revu avec le candidat."), &error));
  }
  const QString second = report(QStringLiteral("second.pdf"));
  // The deleted candidate belonged to the ranked group, so a rank worked out anew on the smaller
  // group would show here as another size.
  EXPECT_EQ(n.match(second).captured(0), ranked.captured(0)) << second.toStdString();
  // The stored report itself, then what differs today and the addendum.
  EXPECT_TRUE(second.contains(QStringLiteral("DUPLICATA du rapport établi le ")));
  EXPECT_TRUE(second.contains(QStringLiteral("réimprimé le ")));
  // The group has chronoscope runs only, so the deletion touches the ranks of that test and the
  // sentence names no other part.
  EXPECT_TRUE(
      second.contains(QStringLiteral("donneraient d’autres chiffres (Chronoscope (temps "
                                     "de réaction) : rangs locaux)")))
      << second.toStdString();
  EXPECT_TRUE(second.contains(QStringLiteral("Addendum")));
  EXPECT_TRUE(second.contains(QStringLiteral("Revu avec le candidat.")));
  EXPECT_FALSE(first.contains(QStringLiteral("Revu avec le candidat.")));

  const QString shots = qEnvironmentVariable("CONDORA_REPORT_SHOTS");
  if (!shots.isEmpty()) {
    QFile::remove(QDir(shots).filePath(QStringLiteral("rapport-duplicata.pdf")));
    QFile::copy(home_.filePath(QStringLiteral("second.pdf")),
                QDir(shots).filePath(QStringLiteral("rapport-duplicata.pdf")));
  }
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
      QDir(folder).filePath(QStringLiteral("rapport-seance-%1.pdf").arg(session));
  // The program prints the path in the platform's own form, hence the conversion before comparing.
  EXPECT_TRUE(out.contains(QDir::toNativeSeparators(report))) << out.toStdString();
  EXPECT_TRUE(Tool(QStringLiteral("pdftotext"), {report, QStringLiteral("-")})
                  .contains(QStringLiteral("E2E-2026")));
  // "E2E" is the beginning of an existing number, so a search by prefix would find the candidate.
  // The refusal must also quote what was asked for; `out` now holds this call's output.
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
  // The files are read as bytes because SQLite can leave deleted text in free pages, or in the
  // write-ahead log, where no query would show it. The log file may be absent, and is then passed
  // over.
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
  // The first three actions come from StoreSession, the next two from the commands above. The last
  // text stands in place of the erased candidate's name.
  for (const QString& action :
       {QStringLiteral("Candidat inscrit"), QStringLiteral("Séance ouverte"),
        QStringLiteral("Séance close"), QStringLiteral("Dossier du candidat remis"),
        QStringLiteral("Candidat effacé"), QStringLiteral("(effacé)")}) {
    EXPECT_TRUE(text.contains(action)) << action.toStdString() << "\n" << text.toStdString();
  }
  // This covers the lines written before the erasure too: they must no longer give the name or the
  // file number.
  EXPECT_FALSE(text.contains(QStringLiteral("Lefèvre")));
  EXPECT_FALSE(text.contains(QStringLiteral("E2E-2026")));
}

}  // namespace
}  // namespace condora::report
