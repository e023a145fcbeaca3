// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Fuzz target for what the examiner link reads: whatever bytes a console
// sends are either exactly one command word or nothing, and the log line
// shows them without interpreting any, in a form that gives the bytes back.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/Commands.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// The inverse of VisibleText.
QByteArray Unescape(const QString& shown) {
  QByteArray out;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const QChar c = shown[i];
    if (c != u'\\') {
      const char16_t u = c.unicode();
      if (u < 0x100) {
        out += char(u);
        continue;
      }
      // A Windows-1252 character of 0x80 to 0x9F.
      for (int b = 0x80; b < 0xA0; ++b) {
        if (condora::VisibleText(QByteArray(1, char(b))) == QString(c)) {
          out += char(b);
          break;
        }
      }
      continue;
    }
    if (++i >= shown.size()) Broken("dangling backslash");
    switch (shown[i].unicode()) {
      case u'r':
        out += '\r';
        break;
      case u'n':
        out += '\n';
        break;
      case u't':
        out += '\t';
        break;
      case u'0':
        out += '\0';
        break;
      case u'\\':
        out += '\\';
        break;
      case u'x': {
        if (i + 2 >= shown.size()) Broken("short \\x escape");
        bool ok = false;
        const int value = shown.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok) Broken("bad \\x escape");
        out += char(value);
        i += 2;
        break;
      }
      default:
        Broken("unknown escape");
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));

  const auto command = condora::MatchCommand(text);
  int equal = 0;
  for (const condora::CommandWord& entry : condora::kCommandWords) {
    if (text == QByteArray(entry.word)) {
      ++equal;
      if (!command || *command != entry.command) Broken("a command word did not match itself");
    }
  }
  if (equal == 0 && command) Broken("a text that is no command word matched one");

  const QString shown = condora::VisibleText(text);
  for (const QChar c : shown) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) {
      Broken("a control character reached the log");
    }
  }
  if (Unescape(shown) != text) Broken("the log line does not give the bytes back");
  return 0;
}
