// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/Windows1252.h"

#include <array>

namespace condora {

namespace {

// The characters of bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};

std::optional<char> EncodeOne(char16_t c) {
  // U+0080 to U+009F miss both ranges and go to the table search, so U+0081 encodes as 0x81 while
  // U+0085, absent from the table, is refused.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    return char(c);
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == c) {
      // The index is the byte's distance from 0x80: U+20AC at 0 gives 0x80, U+0178 at 31 gives
      // 0x9F.
      return char(0x80 + i);
    }
  }
  return std::nullopt;
}

}  // namespace

QString DecodeWindows1252(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    // Where char is signed, a byte from 0x80 up would be negative and miss the table range without
    // this cast.
    const auto b = static_cast<unsigned char>(bytes[i]);
    text[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHighControls[b - 0x80]) : QChar(b);
  }
  return text;
}

std::optional<QByteArray> EncodeWindows1252(QStringView text) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Works on single UTF-16 units, so a character stored as a surrogate pair is refused at its
    // first half.
    const std::optional<char> b = EncodeOne(text[i].unicode());
    if (!b) {
      return std::nullopt;
    }
    bytes[i] = *b;
  }
  return bytes;
}

}  // namespace condora
