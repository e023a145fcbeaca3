// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/RuntimePath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/RegularFile.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace condora {
namespace {

void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The working directory holds a horn; an installed data folder beside it
// holds its own horn and the example picture.
class RuntimePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    Touch(QStringLiteral("sound/Klaxon.wav"));
    installed_ = dir_.filePath(QStringLiteral("installed/share/condora"));
    Touch(installed_ + QStringLiteral("/sound/Klaxon.wav"));
    Touch(installed_ + QStringLiteral("/img/vcm/exemple.jpg"));
  }
  void TearDown() override { QDir::setCurrent(previous_); }

  QTemporaryDir dir_;
  QString previous_;
  QString installed_;
};

TEST_F(RuntimePathTest, FindsAFileWhateverTheCaseOfItsName) {
  const struct {
    const char* asked;
    const char* found;
  } cases[] = {
      {"sound/Klaxon.wav", "sound/Klaxon.wav"},
      {"sound/klaxon.WAV", "sound/Klaxon.wav"},
      {"SOUND/KLAXON.WAV", "sound/Klaxon.wav"},
      {"sound/klaxon.mp3", "sound/klaxon.mp3"},  // nothing matches: unchanged
      {"img/vcm/exemple.jpg", "img/vcm/exemple.jpg"},
  };
  for (const auto& c : cases) {
#ifdef Q_OS_WIN
    // The file system ignores case: the name asked for opens the file as it is.
    const char* expected = c.asked;
#else
    const char* expected = c.found;
#endif
    EXPECT_EQ(ResolveRuntimePath(QString::fromLatin1(c.asked), {QString()}),
              QString::fromLatin1(expected))
        << c.asked;
  }
}

TEST_F(RuntimePathTest, WorkingDirectoryComesBeforeTheInstalledFolder) {
  const QStringList both{QString(), installed_};
  const struct {
    QStringList folders;
    const char* asked;
    QString found;
  } cases[] = {
      {both, "sound/klaxon.WAV", QStringLiteral("sound/Klaxon.wav")},
      {both, "img/vcm/exemple.jpg", installed_ + QStringLiteral("/img/vcm/exemple.jpg")},
      {both, "IMG/VCM/Exemple.JPG", installed_ + QStringLiteral("/img/vcm/exemple.jpg")},
      {both, "img/vcm/autre.jpg", QStringLiteral("img/vcm/autre.jpg")},
      {{installed_}, "sound/klaxon.WAV", installed_ + QStringLiteral("/sound/Klaxon.wav")},
      {{installed_ + QStringLiteral("/absent")},
       "sound/Klaxon.wav",
       QStringLiteral("sound/Klaxon.wav")},
  };
#ifdef Q_OS_WIN
  // The file system ignores case: the name asked for opens the file as it is.
  const Qt::CaseSensitivity fileNames = Qt::CaseInsensitive;
#else
  const Qt::CaseSensitivity fileNames = Qt::CaseSensitive;
#endif
  for (const auto& c : cases) {
    const QString found = ResolveRuntimePath(QString::fromLatin1(c.asked), c.folders);
    EXPECT_EQ(found.compare(c.found, fileNames), 0)
        << c.asked << " in " << c.folders.join(u',').toStdString() << ": " << found.toStdString();
  }
}

// Only regular files are found: a FIFO or a folder by that name is "not
// found", and a regular file whose name differs in case is found instead.
TEST_F(RuntimePathTest, FindsOnlyRegularFiles) {
  QDir().mkpath(QStringLiteral("img/vcm/exemple.jpg"));
  EXPECT_EQ(ResolveRuntimePath(QStringLiteral("img/vcm/exemple.jpg")),
            QStringLiteral("img/vcm/exemple.jpg"));
  EXPECT_FALSE(IsRegularFile(ResolveRuntimePath(QStringLiteral("img/vcm/exemple.jpg"))));
#ifdef Q_OS_UNIX
  ASSERT_EQ(::mkfifo("sound/klaxon.WAV", 0600), 0);
  EXPECT_EQ(ResolveRuntimePath(QStringLiteral("sound/klaxon.WAV")),
            QStringLiteral("sound/Klaxon.wav"));
  ASSERT_EQ(::mkfifo("sound/fifo.wav", 0600), 0);
  EXPECT_FALSE(IsRegularFile(ResolveRuntimePath(QStringLiteral("SOUND/FIFO.WAV"))));
  // Opening it neither blocks nor succeeds.
  QFile file;
  EXPECT_FALSE(OpenRegularFile(file, QStringLiteral("sound/fifo.wav")));
  EXPECT_TRUE(OpenRegularFile(file, QStringLiteral("sound/Klaxon.wav")));
  // The same in the installed folder.
  ASSERT_EQ(::mkfifo(qPrintable(installed_ + QStringLiteral("/sound/autre.wav")), 0600), 0);
  EXPECT_EQ(ResolveRuntimePath(QStringLiteral("sound/autre.wav"), {QString(), installed_}),
            QStringLiteral("sound/autre.wav"));
#endif
}

}  // namespace
}  // namespace condora
