// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// condora-bench: the station's timing benchmark. Started by bench/run.sh,
// which builds the station and this program and gives them an Xvfb display:
//   condora-bench --condora PATH --workdir DIR --display :N --out DIR [--quick]
//                 [--only idle,floor,chronoscope,coordination,vcm,lahy,startup] [--load N]
//                 [--sound SOURCE]   (the sound server's monitor of the station's output)

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "bench/Bench.h"
#include "bench/StationProcess.h"

namespace {

// Whatever ends the bench, the station it started goes with it.
void OnSignal(int signal) {
  const auto pid = pid_t(bench::g_stationPid);
  if (pid > 0) {
    kill(pid, SIGKILL);
  }
  _exit(signal == SIGALRM ? 3 : 128 + signal);
}

int Usage() {
  std::fputs(
      "usage: condora-bench --condora PATH --workdir DIR --display :N --out DIR [--quick]\n"
      "       [--only idle,floor,chronoscope,coordination,vcm,lahy,startup] [--load N]\n"
      "       [--sound SOURCE]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench::BenchOptions options;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    const auto value = [&]() { return i + 1 < args.size() ? args[++i] : QString(); };
    if (a == QLatin1String("--condora")) {
      options.condora = value();
    } else if (a == QLatin1String("--workdir")) {
      options.workDir = value();
    } else if (a == QLatin1String("--display")) {
      options.display = value();
    } else if (a == QLatin1String("--out")) {
      options.outDir = value();
    } else if (a == QLatin1String("--only")) {
      options.only = value().split(QLatin1Char(','), Qt::SkipEmptyParts);
    } else if (a == QLatin1String("--load")) {
      bool ok = false;
      options.load = value().toInt(&ok);
      if (!ok || options.load < 1 || options.load > 256) {
        return Usage();
      }
    } else if (a == QLatin1String("--sound")) {
      options.soundSource = value();
    } else if (a == QLatin1String("--quick")) {
      options.quick = true;
    } else {
      return Usage();
    }
  }
  if (options.condora.isEmpty() || options.workDir.isEmpty() || options.display.isEmpty() ||
      options.outDir.isEmpty()) {
    return Usage();
  }
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) {
    std::signal(s, OnSignal);
  }
  // A bound on the whole run: the full bench takes about ten minutes.
  alarm(options.quick ? 20 * 60 : 40 * 60);
  bench::Bench bench(options);
  return bench.Run();
}
