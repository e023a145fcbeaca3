// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/RegularFile.h"

namespace condora {

namespace {

QString WriteErrorMessage(const QString& path) {
  return QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path));
}

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// Creates and opens for writing a file of a new name in `folder`: `prefix`
// and six letters. QTemporaryFile is not used: on Windows it keeps its file
// open after close(), and an open file cannot be renamed over the settings.
bool OpenNewTemporary(QFile& file, const QDir& folder, const QString& prefix) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString name = prefix;
    for (int i = 0; i < 6; ++i) {
      name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    }
    file.setFileName(folder.filePath(name));
    // Made with the system's default rights (on Windows, the folder's),
    // which the caller narrows before anything is written.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      return true;
    }
    if (!file.exists()) {
      return false;  // the folder refuses it, not a name already taken
    }
  }
  return false;
}

// Closes and removes the file when it goes out of scope, unless kept.
class RemovedUnlessKept {
 public:
  explicit RemovedUnlessKept(QFile& file) : file_(file) {}
  ~RemovedUnlessKept() {
    if (!kept_) {
      file_.remove();
    }
  }
  RemovedUnlessKept(const RemovedUnlessKept&) = delete;
  RemovedUnlessKept& operator=(const RemovedUnlessKept&) = delete;
  void Keep() { kept_ = true; }

 private:
  QFile& file_;
  bool kept_ = false;
};

}  // namespace

IniFileError::IniFileError(const QString& path) : IniFileError(path, WriteErrorMessage(path)) {}

IniFileError::IniFileError(const QString& path, const QString& message)
    : std::runtime_error(message.toLocal8Bit().toStdString()), path_(path), message_(message) {}

IniValueError::IniValueError(const QString& path, std::size_t index, Kind kind, char32_t character)
    : IniFileError(path), index_(index), kind_(kind), character_(character) {}

namespace {

// The first reason the document cannot hold `value`, if any.
void CheckValue(const IniDocument& document, const QString& path, std::size_t index,
                const QString& value) {
  for (qsizetype i = 0; i < value.size();) {
    char32_t character = value[i].unicode();
    qsizetype length = 1;
    if (value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
      character = QChar::surrogateToUcs4(value[i], value[i + 1]);
      length = 2;
    }
    if (character == U'\r' || character == U'\n') {
      throw IniValueError(path, index, IniValueError::kLineBreak, character);
    }
    if (!document.CanHold(QStringView(value).sliced(i, length))) {
      throw IniValueError(path, index, IniValueError::kCharacter, character);
    }
    i += length;
  }
  if (value.size() > IniFile::kMaxValueLength) {
    throw IniValueError(path, index, IniValueError::kTooLong, 0);
  }
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

IniFile::Reading IniFile::ReadBytes(QByteArray* bytes) const {
  QFile file;
  if (!OpenRegularFile(file, path_)) {
    if (IsSpecialFile(path_)) {
      return Reading::kSpecial;
    }
    return QFileInfo::exists(path_) ? Reading::kUnreadable : Reading::kMissing;
  }
  if (file.size() > kMaxSize) {
    return Reading::kTooLarge;
  }
  // A file that grows while it is read is cut at the bound, not followed.
  *bytes = file.read(kMaxSize + 1);
  if (file.error() != QFileDevice::NoError) {
    return Reading::kUnreadable;
  }
  return bytes->size() > kMaxSize ? Reading::kTooLarge : Reading::kRead;
}

IniDocument IniFile::Load() const {
  QByteArray bytes;
  switch (ReadBytes(&bytes)) {
    case Reading::kRead:
      return IniDocument(bytes);
    case Reading::kSpecial:
      std::fprintf(stderr, "condora: %s is not a regular file: settings read as defaults\n",
                   qPrintable(Native(path_)));
      break;
    case Reading::kTooLarge:
      std::fprintf(stderr, "condora: %s is larger than %lld bytes: settings read as defaults\n",
                   qPrintable(Native(path_)), static_cast<long long>(kMaxSize));
      break;
    case Reading::kMissing:
    case Reading::kUnreadable:
      break;
  }
  return IniDocument(QByteArray());
}

QString IniFile::ReadString(QStringView section, QStringView key,
                            const QString& defaultValue) const {
  return Load().Find(section, key).value_or(defaultValue);
}

int IniFile::ReadInteger(QStringView section, QStringView key, int defaultValue) const {
  const std::optional<QString> value = Load().Find(section, key);
  if (!value) {
    return defaultValue;
  }
  return ParseIniInteger(*value).value_or(defaultValue);
}

void IniFile::WriteString(QStringView section, QStringView key, QStringView value) {
  Write({IniAssignment{section.toString(), key.toString(), value.toString()}});
}

void IniFile::Write(const std::vector<IniAssignment>& writes) {
  QByteArray current;
  switch (ReadBytes(&current)) {
    case Reading::kRead:
    case Reading::kMissing:
      break;
    case Reading::kSpecial:
    case Reading::kUnreadable:
      throw IniFileError(path_);
    case Reading::kTooLarge:
      throw IniFileError(
          path_, QStringLiteral("Le fichier %1 fait plus de 1 Mio : ce n'est pas un fichier de "
                                "param\u00e8tres, il n'est pas remplac\u00e9.")
                     .arg(Native(path_)));
  }
  const IniDocument document(current);
  if (!document.CanRewrite()) {
    throw IniFileError(path_, QStringLiteral("Le fichier %1 contient un texte UTF-16 incomplet "
                                             "ou abim\u00e9 : il n'est pas remplac\u00e9.")
                                  .arg(Native(path_)));
  }
  for (std::size_t i = 0; i < writes.size(); ++i) {
    CheckValue(document, path_, i, writes[i].value);
  }
  const std::optional<QByteArray> changed = document.With(writes);
  if (!changed) {
    throw IniFileError(path_);
  }
  ReplaceContents(*changed);
}

void IniFile::ReplaceContents(const QByteArray& bytes) {
  // The default file of some systems lies in a folder that may not exist yet.
  // A symbolic link stays one: what it points to is saved.
  const QFileInfo link(path_);
  const QString real = link.isSymLink() ? link.symLinkTarget() : path_;
  const QFileInfo info(real);
  const QDir folder = info.absoluteDir();
  QDir().mkpath(folder.path());
  // Something other than a regular file, or a file the user may not write,
  // is never replaced.
  const bool exists = info.exists() || info.isSymLink();
  if (exists && (!IsRegularFile(real) || !info.isWritable())) {
    throw IniFileError(path_);
  }
  RemoveLeftoverTemporaries(folder, info.fileName());

  // The new contents go to a temporary file beside the settings, named so
  // that nobody else's file is ever taken for one, then replace them in one
  // rename. The temporary file is removed when the save fails; one that a
  // killed save left is removed by the next save.
  QFile file;
  if (temporaryRefused_ || !OpenNewTemporary(file, folder, TemporaryPrefix(info.fileName()))) {
    if (IsRegularFile(path_)) {
      RewriteInPlace(bytes);
      return;
    }
    throw IniFileError(path_);
  }
  RemovedUnlessKept temporary(file);
  const QFileDevice::Permissions mode =
      exists ? QFile::permissions(real)
             : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                   QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  if (!file.setPermissions(mode)) {
    throw IniFileError(path_);
  }
  if (exists) {
    CopyOwnership(real, file);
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
  if (!SyncToDisk(file)) {
    throw IniFileError(path_);
  }
  file.close();
  std::error_code failed;
  // Replaces the file in one step on every system (rename over it here,
  // MoveFileEx with replacement on Windows).
  std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                          std::filesystem::path(real.toStdU16String()), failed);
  if (failed) {
    throw IniFileError(path_);
  }
  temporary.Keep();  // it is the settings file now
}

QString IniFile::TemporaryPrefix(const QString& name) {
  return u'.' + name + QStringLiteral(".condora-save-");
}

void IniFile::RemoveLeftoverTemporaries(const QDir& folder, const QString& name) {
  const QString prefix = TemporaryPrefix(name);
  for (const QString& leftover :
       folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
    if (leftover.size() == prefix.size() + 6) {
      QFile::remove(folder.filePath(leftover));
    }
  }
}

void IniFile::RewriteInPlace(const QByteArray& bytes) {
  QFile file(path_);
  // Not truncated on opening: a write refused at once leaves the file whole.
  if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
    throw IniFileError(path_);
  }
  if (file.write(bytes) != bytes.size() || !file.resize(bytes.size()) || !SyncToDisk(file)) {
    throw IniFileError(path_);
  }
}

void IniFile::Probe(WriteStage stage) const {
  if (probe_) {
    probe_(stage);
  }
}

}  // namespace condora
