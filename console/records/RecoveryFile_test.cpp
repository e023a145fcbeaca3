// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/RecoveryFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <memory>

#include "console/norms/TestRecords.h"
#include "console/records/Records.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace condora::console {
namespace {

class RecoveryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QString error;
    records_ = Records::Open(DatabaseTarget::Sqlite(Path("records.sqlite")), &error);
    ASSERT_TRUE(records_) << error.toStdString();
  }

  QString Path(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }

  static std::vector<RecordWrite> Chunk(const QByteArray& bytes) {
    RecordWrite w;
    w.raw.stationName = QStringLiteral("Poste 1");
    w.raw.stationAddress = QStringLiteral("127.0.0.1:1");
    w.raw.atMs = 1;
    w.raw.bytes = bytes;
    w.raw.key = QString::fromLatin1(bytes);
    return {w};
  }

  // Keeps one chunk in a new recovery file at the place; the file written.
  QString Keep(const QByteArray& bytes) {
    QString written;
    QString error;
    EXPECT_TRUE(KeepInRecoveryFile(place_, Chunk(bytes), &written, &error)) << error.toStdString();
    return written;
  }

  QByteArray Stored() const {
    QByteArray joined;
    for (const RawEntry& e : records_->RawLogOfStation(QStringLiteral("Poste 1"), 0,
                                                       std::numeric_limits<std::int64_t>::max())) {
      joined += e.bytes;
    }
    return joined;
  }

  QTemporaryDir folder_;
  std::unique_ptr<Records> records_;
  const QString place_ = folder_.filePath(QStringLiteral("records.sqlite.reprise"));
};

// What stands in the recovery file's place and is not one of this user's
// recovery files is never read (no wait on a FIFO, no endless read of a
// device, no huge read), is left where it is and is said; the good file
// written after it is replayed all the same.
TEST_F(RecoveryFileTest, OnlyAPrivateRegularFileOfTheUserIsReplayed) {
#ifndef Q_OS_UNIX
  GTEST_SKIP() << "FIFOs, devices and modes are POSIX systems'";
#else
  struct Case {
    const char* name;
    std::function<bool(const QString& path)> make;
    const char* said;  // empty: replayed
  };
  const std::vector<Case> cases{
      {"a FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p), 0600) == 0; },
       "pas un fichier ordinaire"},
      {"a folder", [](const QString& p) { return QDir().mkdir(p); }, "pas un fichier ordinaire"},
      {"a link to an endless device",
       [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); },
       "pas un fichier ordinaire"},
      {"a file past the bound",
       [](const QString& p) {
         QFile f(p);
         const bool made = f.open(QIODevice::WriteOnly) && f.write("CONDORA-REPRISE 1\n") > 0 &&
                           f.flush() && f.resize(kMaxRecoveryFileBytes + 1);
         f.close();
         return made && ::chmod(QFile::encodeName(p), 0600) == 0;
       },
       "dépasse"},
      {"a file others may read",
       [this](const QString& p) {
         return Keep("lisible;") == p && ::chmod(QFile::encodeName(p), 0644) == 0;
       },
       "lisible par d'autres"},
      {"a file of another user",
       [this](const QString& p) {
         return Keep("autrui;") == p && ::chown(QFile::encodeName(p), 65534, 65534) == 0;
       },
       "appartient à un autre utilisateur"},
      {"a link to a good file",
       [this](const QString& p) {
         const QString target = Path("ailleurs");
         return QFile::rename(Keep("lié;"), target) && QFile::link(target, p);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make(place_)) {
      // Giving a file away needs an administrator.
      ASSERT_STREQ(c.name, "a file of another user") << "cannot make " << c.name;
      QFile::remove(place_);
      continue;
    }
    const QByteArray goodChunk = QByteArray("bon ") + c.name + ';';
    const QString good = Keep(goodChunk);
    ASSERT_EQ(good, place_ + QStringLiteral(".2"));
    const QByteArray before = Stored();
    QElapsedTimer clock;
    clock.start();
    const Replayed replayed = ReplayRecoveryFiles(*records_, place_);
    EXPECT_LT(clock.elapsed(), 5000);
    const QString said = replayed.notReplayed.join(u' ');
    if (*c.said == '\0') {
      EXPECT_TRUE(said.isEmpty()) << said.toStdString();
      EXPECT_EQ(replayed.files, 2);
      EXPECT_EQ(Stored(), before + "lié;" + goodChunk);
    } else {
      EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
      EXPECT_TRUE(said.contains(QDir::toNativeSeparators(place_))) << said.toStdString();
      EXPECT_TRUE(QFileInfo(place_).exists() || QFileInfo(place_).isSymLink());
      EXPECT_EQ(replayed.files, 1);
      EXPECT_EQ(Stored(), before + goodChunk);
    }
    EXPECT_FALSE(QFileInfo::exists(good));
    // Cleared for the next case.
    QFile::remove(place_);
    QDir(place_).removeRecursively();
    QFile::remove(Path("ailleurs"));
  }
#endif
}

// A damaged recovery file is never added to: what the next close keeps
// goes into a file of its own beside it, which the next start replays,
// while the damaged one is put aside and said.
TEST_F(RecoveryFileTest, ADamagedFileIsNeverAddedToAndIsPutAsideWhileTheOthersReplay) {
  const QString first = Keep("avant;");
  ASSERT_EQ(first, place_);
  {
    QFile f(place_);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() - 3));  // cut short
  }
  const QByteArray damaged = [&] {
    QFile f(place_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // A start that finds it damaged, then a close that keeps more.
  Replayed replayed = ReplayRecoveryFiles(*records_, place_);
  ASSERT_EQ(replayed.notReplayed.size(), 1);
  EXPECT_TRUE(replayed.notReplayed[0].contains(QStringLiteral("endommagé")));
  const QString aside = place_ + QStringLiteral(".illisible");
  EXPECT_TRUE(replayed.notReplayed[0].contains(QDir::toNativeSeparators(aside)));
  QFile kept(aside);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), damaged);
  kept.close();

  Keep("séance1;");
  Keep("séance2;");
  replayed = ReplayRecoveryFiles(*records_, place_);
  EXPECT_TRUE(replayed.notReplayed.isEmpty()) << replayed.notReplayed.join(u' ').toStdString();
  EXPECT_EQ(replayed.files, 2);
  EXPECT_EQ(Stored(), QByteArray("séance1;séance2;"));
  EXPECT_TRUE(QFile::exists(aside));

  // Damaged while one waits behind it: never written into, the new one
  // goes after both.
  Keep("a;");
  QFile::rename(place_, place_ + QStringLiteral(".tmp"));
  {
    QFile f(place_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pas une reprise");
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  Keep("b;");
  EXPECT_TRUE(QFile::exists(place_ + QStringLiteral(".2")));
  QFile stillDamaged(place_);
  ASSERT_TRUE(stillDamaged.open(QIODevice::ReadOnly));
  EXPECT_EQ(stillDamaged.readAll(), QByteArray("pas une reprise"));
}

// The records refuse the replay: every file stays, in its order, for the
// next start, and a command without windows gives no result, saying why.
TEST_F(RecoveryFileTest, FilesTheRecordsRefuseWaitAndACommandSaysSo) {
  Keep("un;");
  Keep("deux;");
  QString error;
  // The raw log taken away, as another program could.
  const auto exec = [&](const char* statement) {
    QSqlDatabase db = QSqlDatabase::database(records_->connectionName());
    return QSqlQuery(db).exec(QString::fromLatin1(statement));
  };
  ASSERT_TRUE(exec("ALTER TABLE raw_log RENAME TO raw_log_away"));
  EXPECT_FALSE(ReplayBeforeCommand(*records_, folder_.path(), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("reprise"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QDir::toNativeSeparators(place_))) << error.toStdString();
  EXPECT_TRUE(QFile::exists(place_));
  EXPECT_TRUE(QFile::exists(place_ + QStringLiteral(".2")));

  ASSERT_TRUE(exec("ALTER TABLE raw_log_away RENAME TO raw_log"));
  EXPECT_TRUE(ReplayBeforeCommand(*records_, folder_.path(), &error)) << error.toStdString();
  EXPECT_EQ(Stored(), QByteArray("un;deux;"));
  EXPECT_FALSE(QFile::exists(place_));
}

// Records on a SQLite file, with one open session, and the recovery file
// beside them.
class RecoveryReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    stored_ = TestRecords::Make(DatabaseTarget::Kind::kSqlite);
    ASSERT_TRUE(stored_);
    records_ = &stored_->records();
    path_ = RecoveryPath(records_->target(), folder_.path());
    QString error;
    Candidate c;
    c.surname = QStringLiteral("Moreau");
    c.firstName = QStringLiteral("Léa");
    c.birthDate = QDate(1988, 2, 3);
    c.fileNumber = QStringLiteral("R-1");
    const std::optional<qint64> candidate = records_->AddCandidate(c, &error);
    ASSERT_TRUE(candidate) << error.toStdString();
    Session s;
    s.candidateId = *candidate;
    s.examiner = QStringLiteral("M. Durand");
    s.stationName = QStringLiteral("Poste 1");
    s.openedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    const std::optional<qint64> session = records_->OpenSession(s, &error);
    ASSERT_TRUE(session) << error.toStdString();
    session_ = *session;
  }

  RecordWrite Raw(RawEntry::Direction direction, const QByteArray& bytes, std::int64_t atMs,
                  const QString& key = QString()) const {
    RecordWrite w;
    w.kind = RecordWrite::Kind::kRaw;
    w.raw.stationName = QStringLiteral("Poste 1");
    w.raw.stationAddress = QStringLiteral("192.168.1.20:1233");
    w.raw.sessionId = session_;
    w.raw.direction = direction;
    w.raw.atMs = atMs;
    w.raw.bytes = bytes;
    w.raw.key = key;
    return w;
  }

  QTemporaryDir folder_;
  std::unique_ptr<TestRecords> stored_;
  Records* records_ = nullptr;
  QString path_;
  qint64 session_ = 0;
};

// Every field of every kind of write comes back as it was kept: the
// command words the console sent stay sent, the station's bytes received,
// with their stations, times and sessions; the remarks and the close land
// in their place; the session is rebuilt once; the file goes.
TEST_F(RecoveryReplayTest, AReplayPutsBackEachWriteAsItWasKept) {
  RecordWrite remarks;
  remarks.kind = RecordWrite::Kind::kRemarks;
  remarks.sessionId = session_;
  remarks.remarks = QStringLiteral("Lunettes portées ; « calme »");
  RecordWrite close;
  close.kind = RecordWrite::Kind::kClose;
  close.sessionId = session_;
  close.atMs = QDateTime(QDate(2026, 12, 1), QTime(9, 40), Qt::UTC).toMSecsSinceEpoch();
  RecordWrite run;
  run.kind = RecordWrite::Kind::kRun;
  run.sessionId = session_;
  run.number = 1;
  QString error;
  QString written;
  // Kept over two closes, each in a file of its own, replayed in order.
  ASSERT_TRUE(KeepInRecoveryFile(
      path_,
      {Raw(RawEntry::Direction::kSent, "gochronoscope1", 1000, QStringLiteral("k.1")),
       Raw(RawEntry::Direction::kReceived, "chrononext;1/17;Voyant;", 1250)},
      &written, &error))
      << error.toStdString();
  ASSERT_TRUE(KeepInRecoveryFile(
      path_,
      {Raw(RawEntry::Direction::kReceived, QByteArray("\0\xff;", 3), 1300), run, remarks, close},
      &written, &error))
      << error.toStdString();

  const Replayed replayed = ReplayRecoveryFiles(*records_, path_);
  EXPECT_TRUE(replayed.notReplayed.isEmpty()) << replayed.notReplayed.join(u' ').toStdString();
  EXPECT_EQ(replayed.files, 2);
  EXPECT_EQ(replayed.rawEntries, 3);
  EXPECT_FALSE(QFile::exists(path_));
  EXPECT_FALSE(QFile::exists(written));

  const std::vector<RawEntry> log = records_->RawLogOfSession(session_);
  ASSERT_EQ(log.size(), 3u);
  const RawEntry::Direction directions[] = {
      RawEntry::Direction::kSent, RawEntry::Direction::kReceived, RawEntry::Direction::kReceived};
  const QByteArray bytes[] = {"gochronoscope1", "chrononext;1/17;Voyant;",
                              QByteArray("\0\xff;", 3)};
  const std::int64_t times[] = {1000, 1250, 1300};
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].direction, directions[i]);
    EXPECT_EQ(log[i].bytes, bytes[i]);
    EXPECT_EQ(log[i].atMs, times[i]);
    EXPECT_EQ(log[i].stationName, QStringLiteral("Poste 1"));
    EXPECT_EQ(log[i].stationAddress, QStringLiteral("192.168.1.20:1233"));
    EXPECT_EQ(log[i].sessionId, session_);
  }
  const std::optional<Session> session = records_->FindSession(session_);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->remarks, remarks.remarks);
  EXPECT_EQ(session->closedAt.toMSecsSinceEpoch(), close.atMs);

  // No file: nothing to do.
  EXPECT_EQ(ReplayRecoveryFiles(*records_, path_).files, 0);
}

}  // namespace
}  // namespace condora::console
