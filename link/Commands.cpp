#include "link/Commands.h"

#include <cstring>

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

namespace {

// 0x80 to 0x9F of Windows-1252; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

QString VisibleText(const QByteArray& text) {
  QString out;
  out.reserve(text.size());
  for (const char raw : text) {
    const auto byte = static_cast<unsigned char>(raw);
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
    char16_t shown = byte;
    if (byte >= 0x80 && byte <= 0x9F) {
      shown = kCp1252High[byte - 0x80];
    }
    if (byte < 0x20 || byte == 0x7F || shown == 0) {
      out += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    } else {
      out += QChar(shown);
    }
  }
  return out;
}

}  // namespace condora
