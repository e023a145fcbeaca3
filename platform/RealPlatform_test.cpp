// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The real key table, fed with the application's key events.

#include "platform/RealPlatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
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
      {5'000'250, arrival},        // arrived within the stamped ms
      {5'000'248, 5'000'248'999},  // queued 2 ms: end of the stamped ms
      {0, arrival},                // no stamp
      {5'000'260, arrival},        // stamp in the future: another clock
      {4'990'000, arrival},        // more than a second old: another clock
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

// A 16-bit mono WAV of a few silent samples.
QByteArray TinyWav() {
  constexpr quint32 kRate = 8000;
  const QByteArray samples(32, '\0');
  QByteArray wav;
  const auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  wav.append("RIFF");
  u32(quint32(36 + samples.size()));
  wav.append("WAVEfmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  wav.append("data");
  u32(quint32(samples.size()));
  wav.append(samples);
  return wav;
}

TEST(RealSoundTest, FindsTheHornInAnyCaseAndNoticesItGoingAndComingBack) {
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the WAV header is written in host order");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Back to the folder the other tests run in, however this one ends.
  struct Restore {
    QString path = QDir::currentPath();
    ~Restore() { QDir::setCurrent(path); }
  } restore;
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  ASSERT_TRUE(QDir().mkdir(QStringLiteral("sound")));
  const auto writeHorn = [](const QString& name) {
    QFile horn(name);
    ASSERT_TRUE(horn.open(QIODevice::WriteOnly));
    horn.write(TinyWav());
  };
  writeHorn(QStringLiteral("sound/Klaxon.wav"));

  RealPlatform platform;
  std::unique_ptr<SoundPlayer> player = platform.CreateSoundPlayer();
  QStringList failures;
  const auto play = [&] {
    player->Play(QStringLiteral("sound/klaxon.WAV"),
                 [&failures](const QString& message) { failures << message; });
  };
  play();
  play();  // the second time from what the first found
  EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
  ASSERT_TRUE(QFile::remove(QStringLiteral("sound/Klaxon.wav")));
  play();
  EXPECT_EQ(failures, QStringList{QStringLiteral("Fichier son introuvable : sound/klaxon.WAV")});
  writeHorn(QStringLiteral("sound/KLAXON.WAV"));  // back, under another case
  play();
  EXPECT_EQ(failures.size(), 1) << "the file put back is found again";
  {
    QFile horn(QStringLiteral("sound/KLAXON.WAV"));
    ASSERT_TRUE(horn.open(QIODevice::WriteOnly | QIODevice::Truncate));
    horn.write("RIFF not a sound");
  }
  player->Close();
  player = platform.CreateSoundPlayer();  // reads the file anew
  play();
  ASSERT_EQ(failures.size(), 2);
  EXPECT_EQ(failures.back(), QStringLiteral("Impossible de lire le fichier son sound/klaxon.WAV"));
  player->Close();
  player.reset();
}

}  // namespace
}  // namespace condora
