// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "testsupport/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

namespace condora::testsupport {

// Starts the test program again as a child under `unshare -n` and turns the child's outcome into a
// pass, skip or failure of the calling test. The marker variable in the environment tells the
// child from its parent, so the child runs the test body instead of launching yet another copy.
// The loopback helpers run `ip` in whatever namespace the calling process is in, so they belong in
// the child's test body.
bool InNetworkNamespace(const char* marker) { return qEnvironmentVariableIsSet(marker); }

void RunInNetworkNamespace(const char* marker, const QString& filter, int limitMs) {
#ifdef Q_OS_LINUX
  if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
    GTEST_SKIP() << "needs unshare and ip to make a network namespace";
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  // unshare's complaint on standard error and GoogleTest's report then arrive in one text, which
  // the checks below search.
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QStringLiteral("unshare"),
              {QStringLiteral("-n"), QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=") + filter});
  // Also false when the child could not start. On a timeout, `child` kills the process as it is
  // destroyed.
  ASSERT_TRUE(child.waitForFinished(limitMs));
  const QString output = QString::fromLocal8Bit(child.readAll());
  // Looked at before the exit code, because GoogleTest exits with 0 when its tests were merely
  // skipped, which would pass here.
  if (output.contains(QStringLiteral("unshare failed")) ||
      output.contains(QStringLiteral("[  SKIPPED ]"))) {
    GTEST_SKIP() << "no network namespace can be made here (an administrator's right): "
                 << output.trimmed().section(u'\n', 0, 0).toStdString();
  }
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
#else
  Q_UNUSED(marker);
  Q_UNUSED(filter);
  Q_UNUSED(limitMs);
  GTEST_SKIP() << "network namespaces are a Linux thing";
#endif
}

bool SetLoopback(bool up) {
  QProcess ip;
  ip.start(QStringLiteral("ip"),
           {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
            up ? QStringLiteral("up") : QStringLiteral("down")});
  // An exit code means something only after a normal exit.
  return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

bool AddLoopbackAddress(const QString& address) {
  QProcess ip;
  ip.start(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"), address,
                                  QStringLiteral("dev"), QStringLiteral("lo")});
  return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

}  // namespace condora::testsupport
