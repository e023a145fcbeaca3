#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

#include "settings/IniText.h"

namespace condora {

namespace {

QString WriteErrorMessage(const QString& path) {
  return QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path));
}

std::optional<QByteArray> ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

IniFileError::IniFileError(const QString& path)
    : std::runtime_error(WriteErrorMessage(path).toLocal8Bit().toStdString()), path_(path) {}

QString IniFileError::message() const { return WriteErrorMessage(path_); }

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::ReadString(QStringView section, QStringView key,
                            const QString& defaultValue) const {
  const std::optional<QByteArray> text = ReadAll(path_);
  if (!text) {
    return defaultValue;
  }
  return FindIniValue(*text, section, key).value_or(defaultValue);
}

int IniFile::ReadInteger(QStringView section, QStringView key, int defaultValue) const {
  const std::optional<QByteArray> text = ReadAll(path_);
  if (!text) {
    return defaultValue;
  }
  const std::optional<QString> value = FindIniValue(*text, section, key);
  if (!value) {
    return defaultValue;
  }
  return ParseIniInteger(*value).value_or(defaultValue);
}

void IniFile::WriteString(QStringView section, QStringView key, QStringView value) {
  QByteArray current;
  if (QFileInfo::exists(path_)) {
    std::optional<QByteArray> text = ReadAll(path_);
    if (!text) {
      throw IniFileError(path_);
    }
    current = std::move(*text);
  }
  const std::optional<QByteArray> changed = WithIniValue(current, section, key, value);
  if (!changed) {
    throw IniFileError(path_);
  }
  ReplaceContents(*changed);
}

void IniFile::ReplaceContents(const QByteArray& bytes) {
  // The default file of some systems lies in a folder that may not exist yet.
  QDir().mkpath(QFileInfo(path_).absolutePath());

  // The temporary file is removed when `file` goes without a commit.
  QSaveFile file(path_);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    throw IniFileError(path_);
  }
  Probe(WriteStage::kTemporaryCreated);
  const qsizetype half = bytes.size() / 2;
  if (file.write(bytes.constData(), half) != half) {
    throw IniFileError(path_);
  }
  Probe(WriteStage::kHalfWritten);
  if (file.write(bytes.constData() + half, bytes.size() - half) != bytes.size() - half) {
    throw IniFileError(path_);
  }
  Probe(WriteStage::kWritten);
  // Flushes, syncs the temporary file to the disk and renames it over the file.
  if (!file.commit()) {
    throw IniFileError(path_);
  }
}

void IniFile::Probe(WriteStage stage) const {
  if (probe_) {
    probe_(stage);
  }
}

}  // namespace condora
