// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/IniText.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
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

// UTF-8 to text, every character kept: a U+FEFF at the start of a piece is
// a character of it, not a byte order mark to drop.
QString FromUtf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder(bytes);
}

// The 8-bit text's decoding: the Windows code page, or UTF-8 for the text of
// a UTF-16 file (converted once, on reading).
QString Decode(QByteArrayView bytes, bool utf8) {
  return utf8 ? FromUtf8(bytes) : DecodeWindows1252(bytes);
}

std::optional<QByteArray> Encode(QStringView text, bool utf8) {
  if (!utf8) {
    return EncodeWindows1252(text);
  }
  // A lone surrogate would come back as a replacement character.
  if (!text.isValidUtf16()) {
    return std::nullopt;
  }
  return text.toUtf8();
}

QString DecodeTrimmed(const QByteArray& text, qsizetype from, qsizetype to, bool utf8) {
  from = SkipBlanks(text, from, to);
  to = TrimBlanksBack(text, from, to);
  return Decode(QByteArrayView(text).sliced(from, to - from), utf8);
}

Entry Classify(const QByteArray& text, const Line& line, bool utf8) {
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
      entry.name = DecodeTrimmed(text, start + 1, close, utf8);
    }
    return entry;
  }
  const qsizetype equals = text.indexOf('=', start);
  if (equals < 0 || equals >= line.contentEnd) {
    return entry;
  }
  entry.name = DecodeTrimmed(text, start, equals, utf8);
  if (entry.name.isEmpty()) {
    return entry;
  }
  entry.kind = Entry::kKey;
  entry.valueBegin = SkipBlanks(text, equals + 1, line.contentEnd);
  entry.valueEnd = TrimBlanksBack(text, entry.valueBegin, line.contentEnd);
  return entry;
}

std::vector<Entry> Parse(const QByteArray& text, bool utf8) {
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
    entries.push_back(Classify(text, line, utf8));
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

QString StoredValue(const QByteArray& text, const Entry& entry, bool utf8) {
  QByteArrayView value =
      QByteArrayView(text).sliced(entry.valueBegin, entry.valueEnd - entry.valueBegin);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.sliced(1, value.size() - 2);
  }
  return Decode(value, utf8);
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

bool IsSectionName(QStringView name, bool utf8) {
  return !name.isEmpty() && !HasLineBreak(name) && !HasBlankEnd(name) && !name.contains(u']') &&
         Encode(name, utf8).has_value();
}

bool IsKeyName(QStringView name, bool utf8) {
  return !name.isEmpty() && !HasLineBreak(name) && !HasBlankEnd(name) && !name.contains(u'=') &&
         name.front() != u'[' && name.front() != u';' && Encode(name, utf8).has_value();
}

}  // namespace

bool IsIniSectionName(QStringView name) { return IsSectionName(name, false); }
bool IsIniKeyName(QStringView name) { return IsKeyName(name, false); }

bool IniHoldsValue(QStringView value) {
  if (HasLineBreak(value) || HasBlankEnd(value) || !EncodeWindows1252(value)) {
    return false;
  }
  const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                      value.back() == value.front();
  return !quoted;
}

struct IniDocument::Parsed {
  QByteArray text;  // 8-bit: the file's bytes, or UTF-8 for a UTF-16 file
  bool utf8 = false;
  std::vector<Entry> entries;
};

namespace {

const QByteArray kUtf16LittleEndianMark("\xFF\xFE");
const QByteArray kUtf16BigEndianMark("\xFE\xFF");

// A UTF-16 text, its mark excluded, decoded; `exact` tells whether encoding
// it again gives back the same bytes (an even count of bytes, whole pairs).
QString DecodeUtf16(QByteArrayView bytes, bool bigEndian, bool* exact) {
  QString text;
  text.reserve(bytes.size() / 2);
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = std::uint8_t(bytes[i]);
    const auto second = std::uint8_t(bytes[i + 1]);
    text.append(QChar(char16_t(bigEndian ? (first << 8) | second : (second << 8) | first)));
  }
  *exact = bytes.size() % 2 == 0 && text.isValidUtf16();
  return text;
}

QByteArray EncodeUtf16(QStringView text, bool bigEndian) {
  QByteArray bytes = bigEndian ? kUtf16BigEndianMark : kUtf16LittleEndianMark;
  bytes.reserve(bytes.size() + 2 * text.size());
  for (QChar c : text) {
    const char16_t unit = c.unicode();
    const char high = char(unit >> 8);
    const char low = char(unit & 0xFF);
    bytes.append(bigEndian ? high : low);
    bytes.append(bigEndian ? low : high);
  }
  return bytes;
}

// What has to change in the text for a batch of writes.
struct Insertion {
  qsizetype at;
  QByteArray bytes;
};

}  // namespace

IniDocument::IniDocument(const QByteArray& bytes) : IniDocument(bytes, true) {}

IniDocument IniDocument::FromWindows1252(const QByteArray& bytes) {
  return IniDocument(bytes, false);
}

IniDocument::IniDocument(const QByteArray& bytes, bool detectUtf16) {
  auto parsed = std::make_shared<Parsed>();
  if (detectUtf16 &&
      (bytes.startsWith(kUtf16LittleEndianMark) || bytes.startsWith(kUtf16BigEndianMark))) {
    const bool bigEndian = bytes.startsWith(kUtf16BigEndianMark);
    encoding_ = bigEndian ? IniEncoding::kUtf16BigEndian : IniEncoding::kUtf16LittleEndian;
    bool exact = false;
    const QString text = DecodeUtf16(QByteArrayView(bytes).sliced(2), bigEndian, &exact);
    exact_ = exact;
    // The mark in UTF-8 is the one the reader already skips.
    parsed->text = kByteOrderMark + text.toUtf8();
    parsed->utf8 = true;
  } else {
    parsed->text = bytes;
  }
  parsed->entries = Parse(parsed->text, parsed->utf8);
  parsed_ = std::move(parsed);
}

IniDocument::~IniDocument() = default;

std::optional<QString> IniDocument::Find(QStringView section, QStringView key) const {
  const Location found = Locate(parsed_->entries, section, key);
  if (found.key == nullptr) {
    return std::nullopt;
  }
  return StoredValue(parsed_->text, *found.key, parsed_->utf8);
}

bool IniDocument::CanHold(QStringView value) const {
  return !HasLineBreak(value) && Encode(value, parsed_->utf8).has_value();
}

std::optional<QByteArray> IniDocument::With(const std::vector<IniAssignment>& writes) const {
  const QByteArray& text = parsed_->text;
  const bool utf8 = parsed_->utf8;
  if (!exact_) {
    return std::nullopt;
  }
  // Keys already in the text get their value replaced where it stands; the
  // others come after the last setting of their section, in the order
  // written, or in a new section at the end.
  std::map<qsizetype, std::pair<qsizetype, QByteArray>> replaced;  // by value start
  struct NewKey {
    QString key;
    QByteArray line;  // "key=value"
  };
  struct Added {
    QString section;
    const Entry* after = nullptr;  // none: a new section at the end
    std::vector<NewKey> keys;
  };
  std::vector<Added> added;
  for (const IniAssignment& write : writes) {
    if (!IsSectionName(write.section, utf8) || !IsKeyName(write.key, utf8) ||
        HasLineBreak(write.value)) {
      return std::nullopt;
    }
    const std::optional<QByteArray> value = Encode(write.value, utf8);
    if (!value) {
      return std::nullopt;
    }
    const Location found = Locate(parsed_->entries, write.section, write.key);
    if (found.key != nullptr) {
      replaced[found.key->valueBegin] = {found.key->valueEnd, *value};
      continue;
    }
    auto group = std::find_if(added.begin(), added.end(),
                              [&](const Added& a) { return SameName(a.section, write.section); });
    if (group == added.end()) {
      group = added.insert(added.end(), Added{write.section, found.last, {}});
    }
    const QByteArray line = *Encode(write.key, utf8) + '=' + *value;
    auto same = std::find_if(group->keys.begin(), group->keys.end(),
                             [&](const NewKey& k) { return SameName(k.key, write.key); });
    if (same != group->keys.end()) {
      same->line = *Encode(same->key, utf8) + '=' + *value;
    } else {
      group->keys.push_back(NewKey{write.key, line});
    }
  }

  const QByteArray firstLineEnd = FirstLineEnd(text);
  std::vector<Insertion> insertions;
  QByteArray appended;
  bool endsWithLineEnd = text.isEmpty() || text.endsWith('\n') || text.endsWith('\r');
  for (const Added& group : added) {
    QByteArray lines;
    if (group.after != nullptr) {
      const Line& after = group.after->line;
      for (const NewKey& key : group.keys) {
        // After a last line without a line end, the text still ends without
        // one.
        lines += after.hasLineEnd()
                     ? key.line + text.mid(after.contentEnd, after.end - after.contentEnd)
                     : firstLineEnd + key.line;
      }
      insertions.push_back(Insertion{after.end, lines});
      continue;
    }
    if (!endsWithLineEnd) {
      lines += firstLineEnd;
      endsWithLineEnd = true;
    }
    lines += '[' + *Encode(group.section, utf8) + ']' + firstLineEnd;
    for (const NewKey& key : group.keys) {
      lines += key.line + firstLineEnd;
    }
    appended += lines;
  }
  // Two sections never share their last line, so no two insertions fall at
  // the same place; a replaced value lies within a line, before its end.
  std::sort(insertions.begin(), insertions.end(),
            [](const Insertion& a, const Insertion& b) { return a.at < b.at; });

  QByteArray result;
  result.reserve(text.size() + appended.size() + 64 * qsizetype(writes.size()));
  qsizetype pos = 0;
  auto insertion = insertions.begin();
  auto replacement = replaced.begin();
  while (insertion != insertions.end() || replacement != replaced.end()) {
    const bool insertFirst = replacement == replaced.end() ||
                             (insertion != insertions.end() && insertion->at <= replacement->first);
    if (insertFirst) {
      result += QByteArrayView(text).sliced(pos, insertion->at - pos);
      result += insertion->bytes;
      pos = insertion->at;
      ++insertion;
    } else {
      result += QByteArrayView(text).sliced(pos, replacement->first - pos);
      result += replacement->second.second;
      pos = replacement->second.first;
      ++replacement;
    }
  }
  result += QByteArrayView(text).sliced(pos);
  result += appended;

  switch (encoding_) {
    case IniEncoding::kWindows1252:
      return result;
    case IniEncoding::kUtf16LittleEndian:
    case IniEncoding::kUtf16BigEndian:
      return EncodeUtf16(FromUtf8(QByteArrayView(result).sliced(kByteOrderMark.size())),
                         encoding_ == IniEncoding::kUtf16BigEndian);
  }
  return std::nullopt;
}

std::optional<QString> FindIniValue(const QByteArray& text, QStringView section, QStringView key) {
  return IniDocument::FromWindows1252(text).Find(section, key);
}

std::optional<QByteArray> WithIniValue(const QByteArray& text, QStringView section, QStringView key,
                                       QStringView value) {
  return IniDocument::FromWindows1252(text).With(
      {IniAssignment{section.toString(), key.toString(), value.toString()}});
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
