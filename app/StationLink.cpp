// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "app/StationLink.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>

#include "link/LinkTls.h"
#include "platform/RegularFile.h"

namespace condora {

namespace {

const QString kKeyFileKey = QStringLiteral("link/keyFile");

}  // namespace

QString StoredLinkKeyFile(const QString& storePath) {
  if (!IsRegularFile(storePath)) {
    return QString();
  }
  const QSettings settings(storePath, QSettings::IniFormat);
  return settings.value(kKeyFileKey).toString();
}

bool StoreLinkKeyFile(const QString& storePath, const QString& keyFile) {
  const QString folder = QFileInfo(storePath).absolutePath();
  if (!QFileInfo(folder).isDir() || IsSpecialFile(storePath)) {
    return false;
  }
  {
    QSettings settings(storePath, QSettings::IniFormat);
    if (keyFile.isEmpty()) {
      settings.remove(kKeyFileKey);
    } else {
      settings.setValue(kKeyFileKey, keyFile);
    }
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
      return false;
    }
  }
  return StoredLinkKeyFile(storePath) == keyFile;
}

bool AllowsBeyondLoopback(const StationOptions& options) {
  return std::any_of(options.examinerAllow.begin(), options.examinerAllow.end(),
                     [](const QHostAddress& a) { return !a.isLoopback(); });
}

LinkPlan PlanExaminerLink(const StationOptions& options, const QString& storedKeyFile) {
  LinkPlan plan;
  if (!options.examinerLink) {
    return plan;
  }
  plan.keyFile = options.examinerKeyFile.isEmpty() ? storedKeyFile : options.examinerKeyFile;
  if (!plan.keyFile.isEmpty()) {
    KeyFileError why = KeyFileError::kNone;
    plan.key = ReadLinkKeyFile(plan.keyFile, &why);
    if (!plan.key) {
      plan.error =
          QStringLiteral("condora: examiner key %1: %2").arg(plan.keyFile, KeyFileProblem(why));
      return plan;
    }
    QString unavailable;
    if (!LinkTlsAvailable(&unavailable)) {
      plan.key.reset();
      plan.error = QStringLiteral("condora: examiner link: %1").arg(unavailable);
      return plan;
    }
    if (options.examinerPlain) {
      plan.notice = QStringLiteral(
          "condora: --examiner-plain is ignored: the examiner link is secured with the key");
    }
    return plan;
  }
  if (AllowsBeyondLoopback(options)) {
    if (!options.examinerPlain) {
      plan.error = QStringLiteral(
          "condora: --examiner-allow beyond this machine needs the centre's key "
          "(--examiner-key FILE), or --examiner-plain for a link in clear");
      return plan;
    }
    plan.notice = QStringLiteral(
                      "condora: examiner link IN CLEAR (--examiner-plain): commands and results "
                      "cross the network unencrypted, and any allowed device that reaches port "
                      "%1 can drive this station")
                      .arg(options.examinerPort);
  }
  return plan;
}

}  // namespace condora
