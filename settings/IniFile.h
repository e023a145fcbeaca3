// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDir>
#include <QString>
#include <QStringView>

#include <functional>
#include <stdexcept>
#include <vector>

#include "settings/IniText.h"

namespace condora {

// A write to a settings file that could not be made. A write the system
// refuses says "Unable to write to " followed by the file's path; a write
// refused for a reason of the station's own says why.
class IniFileError : public std::runtime_error {
 public:
  explicit IniFileError(const QString& path);
  IniFileError(const QString& path, const QString& message);
  const QString& path() const { return path_; }
  const QString& message() const { return message_; }

 private:
  QString path_;
  QString message_;
};

// A value the file cannot hold, found before anything is written: the
// write's place in the list, what is wrong and, for a character, which.
class IniValueError : public IniFileError {
 public:
  enum Kind { kLineBreak, kCharacter, kTooLong };
  IniValueError(const QString& path, std::size_t index, Kind kind, char32_t character);
  std::size_t index() const { return index_; }
  Kind kind() const { return kind_; }
  char32_t character() const { return character_; }

 private:
  std::size_t index_;
  Kind kind_;
  char32_t character_;
};

// A settings file with Windows private-profile semantics (see IniText.h for
// the format). Every call opens the file, does its one read or write and
// releases it; nothing is held open or cached in between, so each read sees
// the file as it is now.
//
// Only a regular file (or a symbolic link to one) is read or written: a
// folder, a FIFO or a device in its place is read as no file, with one line
// on standard error, and never replaced. A settings file holds a few hundred
// bytes; one over kMaxSize is not read either, and not replaced.
//
// Reads never fail: a missing or unreadable file, a missing section or key,
// and a text that is not an integer all give the caller's default.
//
// A write of any number of keys replaces the whole file once, atomically:
// the new text goes into a temporary file beside it, which is flushed to the
// disk, given the old file's owner where the system allows, and renamed over
// the file. A crash or a power cut at any moment leaves the file either as it
// was or with every key written, never truncated or half-written. Where no
// temporary file can be created beside it (a folder the user may not write
// to, holding a file the user may), the file is rewritten in place and synced
// instead, which a power cut in the middle could leave half-written.
//
// A write that cannot be made throws IniFileError and leaves the file as it
// was:
// - the system refuses it (no right to create or replace the file, a full
//   disk, a missing folder that cannot be created), or something other than
//   a regular file is in its place;
// - the file exists but cannot be read, is too large, or is a UTF-16 text
//   that would not be written back as it was (writing would lose lines);
// - a value holds a line break or a character the file's encoding cannot
//   hold.
class IniFile {
 public:
  explicit IniFile(QString path);

  const QString& path() const { return path_; }

  static constexpr qint64 kMaxSize = 1 << 20;
  // The longest value a private-profile file may hold, in characters.
  static constexpr qsizetype kMaxValueLength = 32767;

  // The file's text as it is now, for many reads.
  IniDocument Load() const;
  QString ReadString(QStringView section, QStringView key, const QString& defaultValue) const;
  int ReadInteger(QStringView section, QStringView key, int defaultValue) const;

  // Makes the writes in order, with one replacement of the file. A value the
  // file cannot hold throws IniValueError, the first such in the list.
  void Write(const std::vector<IniAssignment>& writes);
  void WriteString(QStringView section, QStringView key, QStringView value);

  // The moments of a write at which a test can stop it, the way a crash
  // would: the probe is called at each, and when it throws the write goes no
  // further (the exception passes through, the file keeps its old text).
  enum class WriteStage { kTemporaryCreated, kHalfWritten, kWritten };
  void SetWriteProbe(std::function<void(WriteStage)> probe) { probe_ = std::move(probe); }
  // Behaves as if no temporary file could be created beside the file, as in
  // a folder the user may not write to (which an administrator never meets).
  void SetTemporaryRefused(bool refused) { temporaryRefused_ = refused; }

 private:
  enum class Reading { kRead, kMissing, kSpecial, kUnreadable, kTooLarge };
  Reading ReadBytes(QByteArray* bytes) const;
  void ReplaceContents(const QByteArray& bytes);
  // The start of the name of a save's temporary file, beside the file `name`.
  static QString TemporaryPrefix(const QString& name);
  // Removes the temporary files that killed saves of `name` left in `folder`.
  static void RemoveLeftoverTemporaries(const QDir& folder, const QString& name);
  void RewriteInPlace(const QByteArray& bytes);
  void Probe(WriteStage stage) const;

  QString path_;
  std::function<void(WriteStage)> probe_;
  bool temporaryRefused_ = false;
};

}  // namespace condora
