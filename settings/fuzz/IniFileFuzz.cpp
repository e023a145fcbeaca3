// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Fuzz target for the settings file: reads and writes of private-profile
// text, in memory and through a real file.
//
// An input is the file's bytes, then the section, the key and the value of
// one write (UTF-8), each after a NUL byte; the value may hold NULs itself.
// For every input:
// - nothing crashes or hangs;
// - the code page decodes and encodes back to the very same bytes;
// - a write is refused exactly when a name could not be read back as itself
//   or the value holds a line break or a character outside the code page;
// - a write that is made removes nothing but part of one line (the old
//   value), and adds a line break only where it removes nothing;
// - the value reads back as written whenever the format can hold it on one
//   line (otherwise as a reader sees it: blanks and a pair of quotes around
//   it dropped), and still does after writes of other keys;
// - writing the same value again changes nothing;
// - the file on disk ends up with the same bytes as the text in memory, and
//   reads the same through the file as in memory (as UTF-16 when it starts
//   with a UTF-16 byte order mark).

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "settings/Windows1252.h"

namespace {

using namespace condora;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

bool HasLineBreak(QStringView text) { return text.contains(u'\r') || text.contains(u'\n'); }
bool HasLineBreak(QByteArrayView bytes) { return bytes.contains('\r') || bytes.contains('\n'); }

// The value as a reader sees it once written: blanks around it dropped, then
// a pair of matching quotes around what remains.
QString AsRead(QString value) {
  qsizetype from = 0;
  qsizetype to = value.size();
  while (from < to && (value[from] == u' ' || value[from] == u'\t')) {
    ++from;
  }
  while (to > from && (value[to - 1] == u' ' || value[to - 1] == u'\t')) {
    --to;
  }
  value = value.mid(from, to - from);
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    value = value.mid(1, value.size() - 2);
  }
  return value;
}

// `after` is `before` with the bytes between their common start and common
// end replaced: those removed must hold no line break (no line of `before`
// disappears or merges with another), and a line break may come in only
// where nothing goes out.
bool ChangesOneStretch(const QByteArray& before, const QByteArray& after) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) {
    ++prefix;
  }
  qsizetype suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  const QByteArrayView removed =
      QByteArrayView(before).sliced(prefix, before.size() - prefix - suffix);
  const QByteArrayView added = QByteArrayView(after).sliced(prefix, after.size() - prefix - suffix);
  return !HasLineBreak(removed) && (removed.isEmpty() || !HasLineBreak(added));
}

QString ScratchPath() {
  static const QString path =
      qEnvironmentVariable("CONDORA_FUZZ_DIR", QDir::tempPath()) +
      QStringLiteral("/condora-fuzz-%1.ini").arg(QCoreApplication::applicationPid());
  return path;
}

QByteArray Part(const QByteArray& data, qsizetype from, qsizetype to) {
  return from < 0 ? QByteArray() : data.mid(from, (to < 0 ? data.size() : to) - from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
  const qsizetype a = data.indexOf('\0');
  const qsizetype b = a < 0 ? -1 : data.indexOf('\0', a + 1);
  const qsizetype c = b < 0 ? -1 : data.indexOf('\0', b + 1);
  const QByteArray file = data.left(a < 0 ? data.size() : a);
  const QString section = a < 0 ? QStringLiteral("POTAR") : QString::fromUtf8(Part(data, a + 1, b));
  const QString key = b < 0 ? QStringLiteral("M1") : QString::fromUtf8(Part(data, b + 1, c));
  const QString value = c < 0 ? QStringLiteral("1") : QString::fromUtf8(Part(data, c + 1, -1));

  Check(EncodeWindows1252(DecodeWindows1252(file)) == file, "code page round trip");

  const std::optional<QString> old = FindIniValue(file, section, key);
  if (old) {
    if (const std::optional<int> number = ParseIniInteger(*old)) {
      Check(ParseIniInteger(QString::number(*number)) == number, "integer round trip");
    }
  }

  const std::optional<QByteArray> written = WithIniValue(file, section, key, value);
  const bool refusable = !IsIniSectionName(section) || !IsIniKeyName(key) || HasLineBreak(value) ||
                         !EncodeWindows1252(value);
  Check(written.has_value() != refusable, "refused exactly what the file cannot hold");
  if (written) {
    Check(ChangesOneStretch(file, *written), "every other byte kept");
    const std::optional<QString> reread = FindIniValue(*written, section, key);
    Check(reread.has_value(), "written key found");
    Check(*reread == AsRead(value), "value read as written");
    Check(!IniHoldsValue(value) || *reread == value, "held value read back unchanged");
    if (IniHoldsValue(value)) {
      Check(WithIniValue(*written, section, key, value) == written, "same write changes nothing");
    }

    // Other keys of the same section and of another section leave it alone.
    QByteArray more = *written;
    const QString otherKey = key + u'2';
    const QString otherSection = section + u'2';
    if (IsIniKeyName(otherKey)) {
      more = WithIniValue(more, section, otherKey, QStringLiteral("x")).value_or(more);
    }
    if (IsIniSectionName(otherSection)) {
      more = WithIniValue(more, otherSection, key, QStringLiteral("y")).value_or(more);
    }
    Check(FindIniValue(more, section, key) == reread, "value kept by other writes");
  }

  // The same write through a real file, which tells its encoding by its
  // byte order mark (the same as above unless it starts with a UTF-16 one).
  const IniDocument onDisk(file);
  const std::optional<QString> diskOld = onDisk.Find(section, key);
  const std::optional<QByteArray> diskWritten =
      onDisk.CanRewrite() ? onDisk.With({IniAssignment{section, key, value}}) : std::nullopt;
  if (onDisk.encoding() == IniEncoding::kWindows1252) {
    Check(diskOld == old && diskWritten == written, "code page file read as plain text");
  }
  const QString path = ScratchPath();
  {
    QFile scratch(path);
    Check(scratch.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file opens");
    Check(scratch.write(file) == file.size(), "scratch file written");
  }
  IniFile ini(path);
  Check(ini.ReadString(section, key, QStringLiteral("\x01")) ==
            diskOld.value_or(QStringLiteral("\x01")),
        "file read as memory");
  bool refused = false;
  try {
    ini.WriteString(section, key, value);
  } catch (const IniFileError&) {
    refused = true;
  }
  Check(refused == !diskWritten.has_value(), "file write refused as in memory");
  QFile result(path);
  Check(result.open(QIODevice::ReadOnly), "file readable after the write");
  Check(result.readAll() == diskWritten.value_or(file), "file holds what memory holds");
  return 0;
}
