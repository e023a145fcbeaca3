// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Measures a real chronoscope run on the real timers: where each stimulus
// onset falls against 3000 ms plus its delay after the one before, where the
// 17th falls against 57 200 ms after the start, and how much processor time
// the open window takes while idle and during the run.
//
//   chronoscope-onset-bench [--idle SECONDS]
//
// Runs the whole programme (about 62 s) in an examiner start, unanswered,
// on the display of QT_QPA_PLATFORM (offscreen if unset).

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "link/MessageSink.h"
#include "platform/RealPlatform.h"
#include "results/CandidateResults.h"
#include "tests/chronoscope/Chronoscope.h"

namespace {

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

struct OnsetLog : condora::MessageSink {
  void SendToExaminer(const QByteArray& text) override {
    if (text.startsWith("chrononext")) {
      handedAt.push_back(platform->NowMicros());
    } else if (text.startsWith("chronoscope1") && form->run().AwaitingAnswer()) {
      onsets.push_back(form->run().onsetMicros());  // sent right after the onset is read
    } else if (text == "finishchrono1" && ++ends == 2) {
      QCoreApplication::quit();
    }
  }
  condora::RealPlatform* platform = nullptr;
  condora::TForm4* form = nullptr;
  std::vector<std::int64_t> handedAt;
  std::vector<std::int64_t> onsets;
  int ends = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  int idleSeconds = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--idle") {
      idleSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
  }

  condora::RealPlatform platform;
  platform.Install();
  OnsetLog log;
  condora::CandidateResults results;
  condora::TForm4 form(condora::TestContext{platform, log, results, [] {}});
  log.platform = &platform;
  log.form = &form;
  form.ShowWindow();

  std::int64_t start = 0;
  double idleCpu = 0;
  double runCpuStart = 0;
  const double idleCpuStart = CpuSeconds();
  QTimer::singleShot(idleSeconds * 1000, &form, [&] {
    idleCpu = CpuSeconds() - idleCpuStart;
    runCpuStart = CpuSeconds();
    start = platform.NowMicros();
    form.StartRun(1);
  });
  app.exec();
  const double runCpu = CpuSeconds() - runCpuStart;
  const double runSeconds = double(platform.NowMicros() - start) / 1e6;

  const auto& steps = form.run().programme().steps;
  if (log.onsets.size() != steps.size()) {
    std::fprintf(stderr, "expected %zu onsets, got %zu\n", steps.size(), log.onsets.size());
    return 1;
  }
  std::printf("step  onset(ms)  interval(ms)  expected  error(ms)  send->onset(us)\n");
  double worst = 0;
  double sum = 0;
  double squares = 0;
  std::int64_t previous = start;
  std::int64_t ideal = 0;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const int expected = 3000 + steps[k].delay;
    ideal += expected;
    const double interval = double(log.onsets[k] - previous) / 1000.0;
    const double error = interval - expected;
    worst = std::max(worst, std::abs(error));
    sum += error;
    squares += error * error;
    std::printf("%4zu  %9.3f  %12.3f  %8d  %+9.3f  %15lld\n", k + 1,
                double(log.onsets[k] - start) / 1000.0, interval, expected, error,
                static_cast<long long>(log.onsets[k] - log.handedAt[k + 1]));
    previous = log.onsets[k];
  }
  const double n = double(steps.size());
  const double mean = sum / n;
  std::printf("interval error: mean %+.3f ms, sd %.3f ms, max |%.3f| ms\n", mean,
              std::sqrt(std::max(0.0, squares / n - mean * mean)), worst);
  std::printf("17th onset: %.3f ms after the start (ideal %lld, error %+.3f ms)\n",
              double(log.onsets.back() - start) / 1000.0, static_cast<long long>(ideal),
              double(log.onsets.back() - start) / 1000.0 - double(ideal));
  std::printf("cpu: idle %.2f %% of one core over %d s, run %.2f %% over %.1f s\n",
              100.0 * idleCpu / idleSeconds, idleSeconds, 100.0 * runCpu / runSeconds, runSeconds);
  return 0;
}
