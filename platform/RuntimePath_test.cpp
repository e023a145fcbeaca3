#include "platform/RuntimePath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace condora {
namespace {

class RuntimePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    QDir().mkpath(QStringLiteral("sound"));
    QFile file(QStringLiteral("sound/Klaxon.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  void TearDown() override { QDir::setCurrent(previous_); }

  QTemporaryDir dir_;
  QString previous_;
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
    EXPECT_EQ(ResolveRuntimePath(QString::fromLatin1(c.asked)), QString::fromLatin1(expected))
        << c.asked;
  }
}

}  // namespace
}  // namespace condora
