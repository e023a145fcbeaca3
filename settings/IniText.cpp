#include "settings/IniText.h"

#include <cstdint>
#include <vector>

#include "settings/Windows1252.h"

namespace condora {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool IsLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

const QByteArray kByteOrderMark("\xEF\xBB\xBF");
const QByteArray kCrLf("\r\n");

// One line of the text, as byte offsets: [begin, contentEnd) is its content,
// [contentEnd, end) its line end (empty on a last line without one).
struct Line {
  qsizetype begin = 0;
  qsizetype contentEnd = 0;
  qsizetype end = 0;
  bool hasLineEnd() const { return end > contentEnd; }
};

struct Entry {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  Line line;
  QString name;  // the section's or the key's name
  // The value as stored, blanks around it excluded, quotes included.
  qsizetype valueBegin = 0;
  qsizetype valueEnd = 0;
};

qsizetype SkipBlanks(const QByteArray& text, qsizetype from, qsizetype to) {
  while (from < to && IsBlank(text[from])) {
    ++from;
  }
  return from;
}

qsizetype TrimBlanksBack(const QByteArray& text, qsizetype from, qsizetype to) {
  while (to > from && IsBlank(text[to - 1])) {
    --to;
  }
  return to;
}

QString DecodeTrimmed(const QByteArray& text, qsizetype from, qsizetype to) {
  from = SkipBlanks(text, from, to);
  to = TrimBlanksBack(text, from, to);
  return DecodeWindows1252(QByteArrayView(text).sliced(from, to - from));
}

Entry Classify(const QByteArray& text, const Line& line) {
  Entry entry;
  entry.line = line;
  qsizetype start = line.begin;
  if (start == 0 && text.startsWith(kByteOrderMark)) {
    start = kByteOrderMark.size();
  }
  start = SkipBlanks(text, start, line.contentEnd);
  if (start == line.contentEnd || text[start] == ';') {
    return entry;
  }
  if (text[start] == '[') {
    const qsizetype close = text.indexOf(']', start + 1);
    if (close >= 0 && close < line.contentEnd) {
      entry.kind = Entry::kSection;
      entry.name = DecodeTrimmed(text, start + 1, close);
    }
    return entry;
  }
  const qsizetype equals = text.indexOf('=', start);
  if (equals < 0 || equals >= line.contentEnd) {
    return entry;
  }
  entry.name = DecodeTrimmed(text, start, equals);
  if (entry.name.isEmpty()) {
    return entry;
  }
  entry.kind = Entry::kKey;
  entry.valueBegin = SkipBlanks(text, equals + 1, line.contentEnd);
  entry.valueEnd = TrimBlanksBack(text, entry.valueBegin, line.contentEnd);
  return entry;
}

std::vector<Entry> Parse(const QByteArray& text) {
  std::vector<Entry> entries;
  qsizetype pos = 0;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') {
      ++pos;
    }
    line.contentEnd = pos;
    if (pos < text.size() && text[pos] == '\r') {
      ++pos;
    }
    if (pos < text.size() && text[pos] == '\n') {
      ++pos;
    }
    line.end = pos;
    entries.push_back(Classify(text, line));
  }
  return entries;
}

bool SameName(const QString& stored, QStringView wanted) {
  return QStringView(stored).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Where a key is, or where it would go.
struct Location {
  const Entry* key = nullptr;      // the key's first occurrence
  const Entry* section = nullptr;  // the section's first heading
  const Entry* last = nullptr;     // the last setting of that first section, or its heading
};

Location Locate(const std::vector<Entry>& entries, QStringView section, QStringView key) {
  Location found;
  bool inSection = false;  // inside a section of that name
  bool inFirst = false;    // inside the first of them
  for (const Entry& entry : entries) {
    if (entry.kind == Entry::kSection) {
      inSection = SameName(entry.name, section);
      inFirst = inSection && found.section == nullptr;
      if (inFirst) {
        found.section = &entry;
        found.last = &entry;
      }
    } else if (entry.kind == Entry::kKey && inSection) {
      if (inFirst) {
        found.last = &entry;
      }
      if (found.key == nullptr && SameName(entry.name, key)) {
        found.key = &entry;
      }
    }
  }
  return found;
}

QString StoredValue(const QByteArray& text, const Entry& entry) {
  QByteArrayView value =
      QByteArrayView(text).sliced(entry.valueBegin, entry.valueEnd - entry.valueBegin);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.sliced(1, value.size() - 2);
  }
  return DecodeWindows1252(value);
}

QByteArray FirstLineEnd(const QByteArray& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      return QByteArray("\n");
    }
    if (text[i] == '\r') {
      return (i + 1 < text.size() && text[i + 1] == '\n') ? kCrLf : QByteArray("\r");
    }
  }
  return kCrLf;
}

bool HasLineBreak(QStringView text) {
  for (QChar c : text) {
    if (IsLineBreak(c)) {
      return true;
    }
  }
  return false;
}

bool HasBlankEnd(QStringView text) {
  return !text.isEmpty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

}  // namespace

bool IsIniSectionName(QStringView name) {
  return !name.isEmpty() && !HasLineBreak(name) && !HasBlankEnd(name) && !name.contains(u']') &&
         EncodeWindows1252(name).has_value();
}

bool IsIniKeyName(QStringView name) {
  return !name.isEmpty() && !HasLineBreak(name) && !HasBlankEnd(name) && !name.contains(u'=') &&
         name.front() != u'[' && name.front() != u';' && EncodeWindows1252(name).has_value();
}

bool IniHoldsValue(QStringView value) {
  if (HasLineBreak(value) || HasBlankEnd(value) || !EncodeWindows1252(value)) {
    return false;
  }
  const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                      value.back() == value.front();
  return !quoted;
}

std::optional<QString> FindIniValue(const QByteArray& text, QStringView section, QStringView key) {
  const std::vector<Entry> entries = Parse(text);
  const Location found = Locate(entries, section, key);
  if (found.key == nullptr) {
    return std::nullopt;
  }
  return StoredValue(text, *found.key);
}

std::optional<QByteArray> WithIniValue(const QByteArray& text, QStringView section, QStringView key,
                                       QStringView value) {
  if (!IsIniSectionName(section) || !IsIniKeyName(key) || HasLineBreak(value)) {
    return std::nullopt;
  }
  const std::optional<QByteArray> encoded = EncodeWindows1252(value);
  if (!encoded) {
    return std::nullopt;
  }
  const std::vector<Entry> entries = Parse(text);
  const Location found = Locate(entries, section, key);
  QByteArray result = text;
  if (found.key != nullptr) {
    return result.replace(found.key->valueBegin, found.key->valueEnd - found.key->valueBegin,
                          *encoded);
  }
  const QByteArray keyLine = *EncodeWindows1252(key) + '=' + *encoded;
  if (found.last != nullptr) {
    const Line& after = found.last->line;
    if (after.hasLineEnd()) {
      const QByteArray lineEnd = text.mid(after.contentEnd, after.end - after.contentEnd);
      return result.insert(after.end, keyLine + lineEnd);
    }
    // The last line of a text without a final line end: the new line goes
    // after it, and the text still ends without one.
    return result.insert(after.end, FirstLineEnd(text) + keyLine);
  }
  const QByteArray lineEnd = FirstLineEnd(text);
  if (!text.isEmpty() && !text.endsWith('\n') && !text.endsWith('\r')) {
    result += lineEnd;
  }
  result += '[' + *EncodeWindows1252(section) + ']' + lineEnd + keyLine + lineEnd;
  return result;
}

std::optional<int> ParseIniInteger(QStringView text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' &&
             (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) {
    return std::nullopt;
  }
  const std::uint64_t limit =
      base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    int digit = -1;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    }
    if (digit < 0) {
      return std::nullopt;
    }
    magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
    if (magnitude > limit) {
      return std::nullopt;
    }
  }
  // Two's complement, within 32 bits: a hexadecimal FFFFFFFF is -1, and a
  // negated magnitude of 2^31 is the smallest integer.
  std::uint32_t bits = std::uint32_t(magnitude);
  if (negative) {
    bits = 0u - bits;
  }
  return static_cast<std::int32_t>(bits);
}

}  // namespace condora
