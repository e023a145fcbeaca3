// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// A whole scored run on the machine's own timers: the run tick, stopped and
// re-armed from its own handler, keeps a 10-ms grid, so the 5 002 ticks of a
// course last 50 s, and a held key moves a car 100 pixels a second. Takes
// about 50 s of real time.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

#include "link/MessageSink.h"
#include "platform/RealPlatform.h"
#include "results/CandidateResults.h"
#include "tests/coordination/Voiture.h"

namespace condora {
namespace {

// Keeps each message with the moment it was sent.
class TimedSink : public MessageSink {
 public:
  TimedSink(const Clock& clock, std::function<void()> onEnd)
      : clock_(clock), onEnd_(std::move(onEnd)) {}
  void SendToExaminer(const QByteArray& text) override {
    sent.push_back({clock_.NowMicros(), text});
    if (text == "vtrfin") {
      onEnd_();
    }
  }
  struct Message {
    std::int64_t atMicros;
    QByteArray text;
  };
  std::vector<Message> sent;

 private:
  const Clock& clock_;
  std::function<void()> onEnd_;
};

TEST(VoiturePaceTest, AScoredRunLastsFiftySecondsAndACarMovesAHundredPixelsASecond) {
  RealPlatform platform;
  platform.Install();
  CandidateResults results;
  QEventLoop loop;
  TimedSink sink(platform.clock(), [&loop] { loop.quit(); });
  TForm2 form(TestContext{platform, sink, results, [] {}});
  form.ToggleSound();  // no horn from a test

  // Ten seconds in, car 2 is steered right with P for 1.5 s.
  struct Sample {
    std::int64_t atMicros = 0;
    int carLeft = 0;
  };
  Sample from;
  Sample to;
  const auto sample = [&](Sample& s) {
    s.atMicros = platform.NowMicros();
    s.carLeft = form.run().lane(coordination::CoordinationRun::kCar2).carLeft;
  };
  const auto key = [&form](QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    QCoreApplication::sendEvent(&form, &event);
  };
  QTimer::singleShot(10000, Qt::PreciseTimer, &form, [&] { key(QEvent::KeyPress); });
  QTimer::singleShot(10200, Qt::PreciseTimer, &form, [&] { sample(from); });
  QTimer::singleShot(11700, Qt::PreciseTimer, &form, [&] {
    sample(to);
    key(QEvent::KeyRelease);
  });
  QTimer::singleShot(70000, &loop, &QEventLoop::quit);  // in case the run never ends

  form.StartRun();
  const std::int64_t startMicros = platform.NowMicros();
  loop.exec();

  ASSERT_FALSE(sink.sent.empty());
  ASSERT_EQ(sink.sent.back().text, QByteArray("vtrfin")) << "the run did not end within 70 s";
  const double seconds = double(sink.sent.back().atMicros - startMicros) / 1e6;
  const double pixelsPerSecond =
      (to.carLeft - from.carLeft) / (double(to.atMicros - from.atMicros) / 1e6);
  std::printf("run length %.3f s (5002 ticks of 10 ms: 50.020 s); steering %.1f px/s\n", seconds,
              pixelsPerSecond);
  ::testing::Test::RecordProperty("run_seconds", QByteArray::number(seconds, 'f', 3).toStdString());
  ::testing::Test::RecordProperty("steering_px_per_s",
                                  QByteArray::number(pixelsPerSecond, 'f', 1).toStdString());

  EXPECT_NEAR(seconds, 50.0, 0.5);
  EXPECT_NEAR(pixelsPerSecond, 100.0, 3.0);
  EXPECT_EQ(sink.sent.size(), 51u) << "a report every second, then the end";
}

}  // namespace
}  // namespace condora
