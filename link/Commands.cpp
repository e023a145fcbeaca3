// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "link/Commands.h"

#include <cstring>

#include "settings/Windows1252.h"

namespace condora {

std::optional<Command> MatchCommand(const QByteArray& text) {
  std::optional<Command> match;
  for (const CommandWord& entry : kCommandWords) {
    const auto length = qsizetype(std::strlen(entry.word));
    if (text.size() == length && std::memcmp(text.constData(), entry.word, size_t(length)) == 0) {
      match = entry.command;
    }
  }
  return match;
}

QByteArray WordOf(Command command) {
  for (const CommandWord& entry : kCommandWords) {
    if (entry.command == command) {
      return QByteArray(entry.word);
    }
  }
  return QByteArray();
}

QString VisibleText(const QByteArray& text) {
  // The consoles write Windows-1252; its five unassigned bytes decode to the
  // C1 controls of the same value and are written out like every control.
  const QString decoded = DecodeWindows1252(text);
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '\r':
        out += QStringLiteral("\\r");
        continue;
      case '\n':
        out += QStringLiteral("\\n");
        continue;
      case '\t':
        out += QStringLiteral("\\t");
        continue;
      case '\0':
        out += QStringLiteral("\\0");
        continue;
      case '\\':
        out += QStringLiteral("\\\\");
        continue;
      default:
        break;
    }
    const QChar shown = decoded[i];
    if (shown.category() == QChar::Other_Control) {
      out += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    } else {
      out += shown;
    }
  }
  return out;
}

}  // namespace condora
