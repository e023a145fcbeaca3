#include "app/AdminCode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

namespace condora {

namespace {

constexpr int kIterations = 120000;
constexpr int kKeyLength = 32;
constexpr int kSaltLength = 16;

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
  QDir().mkpath(QFileInfo(storePath_).absolutePath());
  QSettings settings(storePath_, QSettings::IniFormat);
  settings.setValue(QStringLiteral("admin/salt"), QString::fromLatin1(salt.toBase64()));
  settings.setValue(QStringLiteral("admin/iterations"), kIterations);
  settings.setValue(QStringLiteral("admin/hash"),
                    QString::fromLatin1(Derive(code, salt, kIterations).toBase64()));
  settings.sync();
  return settings.status() == QSettings::NoError;
}

bool AdminCode::IsSet() const {
  QSettings settings(storePath_, QSettings::IniFormat);
  return settings.contains(QStringLiteral("admin/hash"));
}

bool AdminCode::Matches(const QString& typed) const {
  QSettings settings(storePath_, QSettings::IniFormat);
  const QByteArray salt =
      QByteArray::fromBase64(settings.value(QStringLiteral("admin/salt")).toString().toLatin1());
  const QByteArray stored =
      QByteArray::fromBase64(settings.value(QStringLiteral("admin/hash")).toString().toLatin1());
  const int iterations = settings.value(QStringLiteral("admin/iterations"), kIterations).toInt();
  if (stored.size() != kKeyLength || salt.isEmpty() || iterations <= 0) {
    return false;
  }
  const QByteArray derived = Derive(typed, salt, iterations);
  // Constant-time comparison: the time taken says nothing of the code.
  unsigned char difference = 0;
  for (int i = 0; i < kKeyLength; ++i) {
    difference |= static_cast<unsigned char>(derived[i] ^ stored[i]);
  }
  return difference == 0;
}

}  // namespace condora
