#include "platform/RuntimePath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
    EXPECT_EQ(ResolveRuntimePath(QString::fromLatin1(c.asked), {QString()}),
              QString::fromLatin1(c.found))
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
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveRuntimePath(QString::fromLatin1(c.asked), c.folders), c.found)
        << c.asked << " in " << c.folders.join(u',').toStdString();
  }
}

}  // namespace
}  // namespace condora
