// The real key table, fed with the application's key events.

#include "platform/RealPlatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace condora {
namespace {

TEST(KeyTableTest, VirtualKeysAreTheWindowsCodes) {
  EXPECT_EQ(KeyTable::VirtualKeyOf(Qt::Key_A), vk::A);
  EXPECT_EQ(KeyTable::VirtualKeyOf(Qt::Key_P), vk::P);
  EXPECT_EQ(KeyTable::VirtualKeyOf(Qt::Key_Z), vk::Z);
  EXPECT_EQ(KeyTable::VirtualKeyOf(Qt::Key_Space), -1);
  EXPECT_EQ(KeyTable::VirtualKeyOf(Qt::Key_Eacute), -1);
}

TEST(KeyTableTest, PressMomentUsesAPlausibleStamp) {
  const std::int64_t arrival = 5'000'250'000;  // µs; tick 5'000'250
  const struct {
    std::uint64_t stamp;
    std::int64_t expected;
  } cases[] = {
      {5'000'250, arrival},                 // arrived within the stamped ms
      {5'000'248, 5'000'248'999},           // queued 2 ms: end of the stamped ms
      {0, arrival},                         // no stamp
      {5'000'260, arrival},                 // stamp in the future: another clock
      {4'990'000, arrival},                 // more than a second old: another clock
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyTable::PressMoment(c.stamp, arrival), c.expected) << c.stamp;
  }
}

TEST(KeyTableTest, FollowsPressesAndReleasesIgnoringAutoRepeat) {
  RealPlatform platform;
  platform.Install();
  QWidget widget;
  KeyState& keys = platform.keys();
  const auto send = [&](QEvent::Type type, int key, bool repeat) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(&widget, &event);
  };
  send(QEvent::KeyPress, Qt::Key_P, false);
  EXPECT_TRUE(keys.IsKeyDown(vk::P));
  const std::int64_t pressed = keys.PressedAtMicros(vk::P);
  EXPECT_GT(pressed, 0);
  send(QEvent::KeyPress, Qt::Key_P, true);  // auto-repeat keeps the first press
  EXPECT_EQ(keys.PressedAtMicros(vk::P), pressed);
  send(QEvent::KeyRelease, Qt::Key_P, true);  // auto-repeat release: still held
  EXPECT_TRUE(keys.IsKeyDown(vk::P));
  send(QEvent::KeyRelease, Qt::Key_P, false);
  EXPECT_FALSE(keys.IsKeyDown(vk::P));

  send(QEvent::KeyPress, Qt::Key_A, false);
  send(QEvent::KeyPress, Qt::Key_Z, false);
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QCoreApplication::sendEvent(qApp, &deactivate);
  EXPECT_FALSE(keys.IsKeyDown(vk::A));
  EXPECT_FALSE(keys.IsKeyDown(vk::Z));
}

}  // namespace
}  // namespace condora
