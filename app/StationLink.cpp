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

// Decides how the examiner link starts and how its key can be changed later. At start, the stored
// path and the command line options meet in PlanExaminerLink, which fills a plan with a key, a
// notice or an error, and LinkTlsProblem then tests that plan. While the station runs,
// UseLinkKeyFile checks a new choice, stores it and hands the key to the link, and LinkStatusText
// describes the link as it stands at that moment. The settings hold the path of the key file under
// this one name, so the key itself is read from its file again at the next start.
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
  // The folder must exist beforehand: a path such as no/folder/station.ini, with no such folder,
  // is refused before QSettings sees it.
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
    // Writes now instead of at destruction, so that status() can still report a failed write.
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
      return false;
    }
  }
  // The value read back decides the result. After a removal the missing entry reads as empty,
  // which equals the empty keyFile.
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
  // The command line wins without any fallback: if its file cannot be read, the plan ends in an
  // error even when the stored file is good.
  plan.keyFile = options.examinerKeyFile.isEmpty() ? storedKeyFile : options.examinerKeyFile;
  if (!plan.keyFile.isEmpty()) {
    KeyFileError why = KeyFileError::kNone;
    plan.key = ReadLinkKeyFile(plan.keyFile, &why);
    if (!plan.key) {
      plan.error = QStringLiteral("condora : clé de la liaison %1 : %2")
                       .arg(plan.keyFile, KeyFileProblemFr(why));
      return plan;
    }
    if (options.examinerPlain) {
      plan.notice = QStringLiteral(
          "condora : --examiner-plain est sans effet : la liaison est sécurisée par la clé");
    }
    return plan;
  }
  // Reached only without a key file. When the allowed addresses are all loopback, the plan keeps
  // just its defaults: a plain link with neither notice nor error.
  if (AllowsBeyondLoopback(options)) {
    if (!options.examinerPlain) {
      plan.error = QStringLiteral(
          "condora : --examiner-allow au-delà de cette machine demande la clé du centre "
          "(--examiner-key FICHIER), ou --examiner-plain pour une liaison en clair");
      return plan;
    }
    plan.notice = QStringLiteral(
                      "condora : liaison de l’examinateur EN CLAIR (--examiner-plain) : commandes "
                      "et résultats passent le réseau sans chiffrement, et tout appareil admis qui "
                      "atteint le port %1 peut piloter ce poste")
                      .arg(options.examinerPort);
  }
  return plan;
}

QString LinkTlsProblem(const LinkPlan& plan) {
  QString unavailable;
  if (!plan.key || LinkTlsAvailable(&unavailable)) {
    return QString();
  }
  return QStringLiteral("condora : liaison de l’examinateur : %1").arg(unavailable);
}

QString LinkStatusText(const ExaminerLink& link, const StationOptions& options) {
  if (!link.IsListening()) {
    return QStringLiteral("Liaison examinateur : arrêtée (le poste démarre sans --examiner-link)");
  }
  const QString port = QString::number(link.Port());
  // The key comes from the link and not from the options, so the text follows a change made by
  // UseLinkKeyFile.
  if (const std::optional<LinkKey>& key = link.key()) {
    return QStringLiteral("Liaison examinateur : active sur le port %1, sécurisée (clé %2)")
        .arg(port, key->Fingerprint());
  }
  if (AllowsBeyondLoopback(options)) {
    return QStringLiteral(
               "Liaison examinateur : active sur le port %1, EN CLAIR sur le réseau "
               "(--examiner-plain)")
        .arg(port);
  }
  return QStringLiteral(
             "Liaison examinateur : active sur le port %1, en clair, depuis ce poste seulement")
      .arg(port);
}

QString UseLinkKeyFile(ExaminerLink& link, const StationOptions& options, const QString& storePath,
                       const QString& keyFile) {
  std::optional<LinkKey> key;
  if (keyFile.isEmpty()) {
    // The same rule as in PlanExaminerLink, applied to a running link. If the link is not
    // listening, the empty choice is simply stored.
    if (link.IsListening() && AllowsBeyondLoopback(options) && !options.examinerPlain) {
      return QStringLiteral(
          "Sans clé, la liaison ne peut pas rester ouverte au réseau : gardez une clé, ou "
          "redémarrez le poste sans --examiner-allow.");
    }
  } else {
    KeyFileError why = KeyFileError::kNone;
    key = ReadLinkKeyFile(keyFile, &why);
    if (!key) {
      return QStringLiteral("%1 : %2").arg(keyFile, KeyFileProblemFr(why));
    }
    QString unavailable;
    if (!LinkTlsAvailable(&unavailable)) {
      return QStringLiteral("La liaison chiffrée n’est pas disponible sur ce poste (%1).")
          .arg(unavailable);
    }
  }
  // Storing comes before SetKey, so a choice that cannot be kept leaves the link with the key it
  // had.
  if (!StoreLinkKeyFile(storePath, keyFile)) {
    return QStringLiteral("Le choix ne peut pas être enregistré dans %1.").arg(storePath);
  }
  // Every connection from now on proves the new key; a console served
  // already stays until it leaves. (A key named by --examiner-key on the
  // command line comes first again at the next start.)
  link.SetKey(key);
  return QString();
}

}  // namespace condora
