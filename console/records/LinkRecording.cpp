// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/LinkRecording.h"

namespace condora::console {

namespace {

// Turns each \xNN back into its byte, so "a\x0Ab" gives three bytes. Empty text gives an empty
// array; nullopt means a malformed escape.
std::optional<QByteArray> Unescape(const QByteArray& text) {
  QByteArray out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    bool ok = false;
    const int byte = text.mid(i + 2, 2).toInt(&ok, 16);
    // mid() shortens its result at the end of the text, so the length test is what refuses a cut
    // escape such as "\x4".
    if (i + 3 >= text.size() || text[i + 1] != 'x' || !ok) {
      return std::nullopt;
    }
    out += char(byte);
    // With the loop's own ++i this passes the four characters of the escape.
    i += 3;
  }
  return out;
}

}  // namespace

std::optional<std::vector<RawEntry>> ParseLinkRecording(const QByteArray& text,
                                                        std::int64_t startMs, QString* error) {
  std::vector<RawEntry> entries;
  int number = 0;
  for (const QByteArray& line : text.split('\n')) {
    // Counted before the skip, so blank and comment lines keep the reported number equal to the
    // position in the text.
    ++number;
    if (line.isEmpty() || line.startsWith('#')) {
      continue;
    }
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype secondSpace = line.indexOf(' ', firstSpace + 1);
    bool ok = false;
    const qint64 ms = line.mid(1, firstSpace - 1).toLongLong(&ok);
    const QByteArray direction = line.mid(firstSpace + 1, secondSpace - firstSpace - 1);
    // Only the first two spaces separate fields; later ones stay in the bytes. Without a second
    // space the line is refused below.
    const std::optional<QByteArray> bytes =
        secondSpace > 0 ? Unescape(line.mid(secondSpace + 1)) : std::nullopt;
    if (!line.startsWith('+') || !ok || (direction != "in" && direction != "out") || !bytes) {
      *error = QStringLiteral("ligne %1 : « %2 »").arg(number).arg(QString::fromLatin1(line));
      return std::nullopt;
    }
    RawEntry entry;
    entry.stationName = QStringLiteral("Poste 1");
    entry.stationAddress = QStringLiteral("127.0.0.1:1233");
    entry.direction =
        direction == "in" ? RawEntry::Direction::kReceived : RawEntry::Direction::kSent;
    // With startMs 1000, "+250" gives 1250.
    entry.atMs = startMs + ms;
    entry.bytes = *bytes;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace condora::console
