// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "app/AdminCode.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPasswordDigestor>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>

#include "platform/RegularFile.h"

namespace condora {

namespace {

// The only count and length this program writes, and so the only ones it
// accepts: a file that asks for more work per attempt (or less) is not ours.
constexpr int kIterations = 120000;
constexpr int kKeyLength = 32;
constexpr int kSaltLength = 16;

const QString kSaltKey = QStringLiteral("admin/salt");
const QString kIterationsKey = QStringLiteral("admin/iterations");
const QString kHashKey = QStringLiteral("admin/hash");

}  // namespace

QString AdminCode::DefaultStorePath() {
#ifdef Q_OS_WIN
  // One code for the station, whichever account runs it: the machine-wide
  // program data folder (C:\ProgramData), which the administrator writes
  // and the candidates' accounts may only read.
  QString base = qEnvironmentVariable("ProgramData");
  if (base.isEmpty()) {
    base = QStringLiteral("C:/ProgramData");
  }
  return QDir::fromNativeSeparators(base) + QStringLiteral("/Condora/station.ini");
#else
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return base + QStringLiteral("/condora/station.ini");
#endif
}

AdminCode::AdminCode(QString storePath) : storePath_(std::move(storePath)) {}

bool AdminCode::IsWellFormed(const QString& code) {
  if (code.size() != 4) {
    return false;
  }
  for (QChar c : code) {
    if (c < u'0' || c > u'9') {
      return false;
    }
  }
  return true;
}

QByteArray AdminCode::Derive(const QString& code, const QByteArray& salt, int iterations) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt,
                                            iterations, kKeyLength);
}

bool AdminCode::Store(const QString& code) {
  QByteArray salt(kSaltLength, '\0');
  QRandomGenerator::system()->generate(salt.begin(), salt.end());
  const QString hash = QString::fromLatin1(Derive(code, salt, kIterations).toBase64());

  // The hash of four digits falls to an offline search in minutes: nobody
  // but the owner may read it, whatever the umask. The folder is private
  // before the file is written, and the file is private before the hash
  // goes in (the rewrite keeps its permissions).
  const QString folder = QFileInfo(storePath_).absolutePath();
  QDir().mkpath(folder);
  MakeFolderPrivate(folder);
  if (!QFileInfo::exists(storePath_)) {
    QFile create(storePath_);
    if (!create.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      return false;
    }
  }
  MakeFilePrivate(storePath_);
  {
    QSettings settings(storePath_, QSettings::IniFormat);
    settings.setValue(kSaltKey, QString::fromLatin1(salt.toBase64()));
    settings.setValue(kIterationsKey, kIterations);
    settings.setValue(kHashKey, hash);
    settings.sync();
    // A format error only says that the old file held lines QSettings could
    // not read; whether the new hash is in the file is judged below.
    if (settings.status() == QSettings::AccessError) {
      return false;
    }
  }
  MakeFilePrivate(storePath_);
  const QSettings written(storePath_, QSettings::IniFormat);
  return written.value(kHashKey).toString() == hash &&
         written.value(kSaltKey).toString() == QString::fromLatin1(salt.toBase64());
}

bool AdminCode::IsSet() const {
  QSettings settings(storePath_, QSettings::IniFormat);
  return settings.contains(kHashKey);
}

AdminCode::Stored AdminCode::ReadStored() const {
  QSettings settings(storePath_, QSettings::IniFormat);
  Stored stored;
  stored.salt = QByteArray::fromBase64(settings.value(kSaltKey).toString().toLatin1());
  stored.hash = QByteArray::fromBase64(settings.value(kHashKey).toString().toLatin1());
  bool isNumber = false;
  const int iterations = settings.value(kIterationsKey).toString().toInt(&isNumber);
  stored.usable = isNumber && iterations == kIterations && stored.hash.size() == kKeyLength &&
                  !stored.salt.isEmpty();
  return stored;
}

bool AdminCode::Compare(const QString& typed, const Stored& stored) {
  if (!stored.usable) {
    return false;
  }
  const QByteArray derived = Derive(typed, stored.salt, kIterations);
  // Constant-time comparison: the time taken says nothing of the code.
  unsigned char difference = 0;
  for (int i = 0; i < kKeyLength; ++i) {
    difference |= static_cast<unsigned char>(derived[i] ^ stored.hash[i]);
  }
  return difference == 0;
}

bool AdminCode::Matches(const QString& typed) const { return Compare(typed, ReadStored()); }

void AdminCode::MatchesLater(const QString& typed, QObject* context,
                             std::function<void(bool)> done) const {
  const Stored stored = ReadStored();
  QPointer<QObject> target(context);
  QThreadPool::globalInstance()->start([typed, stored, target, done = std::move(done)] {
    const bool matches = Compare(typed, stored);
    // Back on the UI thread, whose application outlives the pool's work; the
    // context is looked at there, where it could be destroyed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, done, matches] {
          if (target) {
            done(matches);
          }
        },
        Qt::QueuedConnection);
  });
}

std::int64_t AttemptThrottle::RemainingMs(std::int64_t nowMs) const {
  return std::max<std::int64_t>(0, allowedFromMs_ - nowMs);
}

void AttemptThrottle::Failed(std::int64_t nowMs) {
  ++failures_;
  if (failures_ < kFreeAttempts) {
    return;
  }
  std::int64_t wait = kFirstWaitMs;
  for (int i = kFreeAttempts; i < failures_ && wait < kLongestWaitMs; ++i) {
    wait *= 2;
  }
  allowedFromMs_ = nowMs + std::min(wait, kLongestWaitMs);
}

void AttemptThrottle::Succeeded() {
  failures_ = 0;
  allowedFromMs_ = 0;
}

}  // namespace condora
