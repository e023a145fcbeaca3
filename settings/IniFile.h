#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <stdexcept>

namespace condora {

// A write to a settings file that could not be made: "Unable to write to "
// followed by the file's path.
class IniFileError : public std::runtime_error {
 public:
  explicit IniFileError(const QString& path);
  const QString& path() const { return path_; }
  QString message() const;

 private:
  QString path_;
};

// A settings file with Windows private-profile semantics (see IniText.h for
// the format). Every call opens the file, does its one read or write and
// releases it; nothing is held open or cached in between, so each read sees
// the file as it is now.
//
// Reads never fail: a missing or unreadable file, a missing section or key,
// and a text that is not an integer all give the caller's default.
//
// Each write replaces the whole file atomically: the new text goes into a
// temporary file beside it, which is flushed to the disk and then renamed
// over the file. A crash or a power cut at any moment leaves the file either
// as it was or with the key written, never truncated or half-written. A write
// that cannot be made throws IniFileError and leaves the file as it was:
// - the system refuses it (no right to create or replace the file, a full
//   disk, a missing folder that cannot be created);
// - the file exists but cannot be read (writing would lose its other lines);
// - the value holds a line break or a character the Windows code page cannot
//   hold.
class IniFile {
 public:
  explicit IniFile(QString path);

  const QString& path() const { return path_; }

  QString ReadString(QStringView section, QStringView key, const QString& defaultValue) const;
  int ReadInteger(QStringView section, QStringView key, int defaultValue) const;
  void WriteString(QStringView section, QStringView key, QStringView value);

  // The moments of a write at which a test can stop it, the way a crash
  // would: the probe is called at each, and when it throws the write goes no
  // further (the exception passes through, the file keeps its old text).
  enum class WriteStage { kTemporaryCreated, kHalfWritten, kWritten };
  void SetWriteProbe(std::function<void(WriteStage)> probe) { probe_ = std::move(probe); }

 private:
  void ReplaceContents(const QByteArray& bytes);
  void Probe(WriteStage stage) const;

  QString path_;
  std::function<void(WriteStage)> probe_;
};

}  // namespace condora
