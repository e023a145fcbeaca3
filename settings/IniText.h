// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace condora {

// The text of a Windows INI (private-profile) file, read and changed in
// memory, byte for byte. The file is 8-bit, in the Windows Western code page,
// or UTF-16 when it starts with a UTF-16 byte order mark (as saved by a text
// editor's "Unicode" choice); a UTF-16 file is read and written in UTF-16,
// with the byte order of its mark.
//
// Reading:
// - Lines end with CR LF, LF or a lone CR; a UTF-8 byte order mark before the
//   first line is skipped.
// - A line whose first non-blank character is '[' and that holds a ']' opens
//   a section named by what lies between them, blanks around it ignored.
// - Inside a section, a line "key=value" holds a setting; blanks (spaces and
//   tabs) around the key and the value are ignored, and a value enclosed in a
//   pair of matching quotes (" or ') loses them. Lines starting with ';',
//   lines without '=' and lines before the first section hold no setting.
// - Section and key names are matched without regard to case. A section
//   that occurs more than once is read as one, and a key that occurs more
//   than once counts at its first occurrence in the file.
//
// Writing a key:
// - An existing key: its value, and only its value, is replaced; the key's
//   spelling, the blanks around '=' and the line's end stay as they were.
// - A missing key: a line "key=value" after the last setting of the first
//   section of that name (or right after its heading).
// - A missing section: "[section]" and "key=value" at the end of the text.
// - New lines take the line end of the line they follow, otherwise the
//   first line end of the text, otherwise CR LF. Every other byte stays.

enum class IniEncoding { kWindows1252, kUtf16LittleEndian, kUtf16BigEndian };

struct IniAssignment {
  QString section;
  QString key;
  QString value;
};

// A settings file's text, parsed once, to read many keys or to write many.
class IniDocument {
 public:
  // The file's bytes; their encoding is told by a UTF-16 byte order mark.
  explicit IniDocument(const QByteArray& bytes);
  // Bytes always taken as the Windows code page, whatever they start with.
  static IniDocument FromWindows1252(const QByteArray& bytes);
  ~IniDocument();

  IniEncoding encoding() const { return encoding_; }
  // Whether the text can be written back: false for a UTF-16 file with an
  // odd byte or a broken surrogate pair, which a rewrite would change.
  bool CanRewrite() const { return exact_; }
  // Whether a value can be stored on one line in this file's encoding.
  bool CanHold(QStringView value) const;

  // The value of `key` in `section`, or nothing when either is missing.
  std::optional<QString> Find(QStringView section, QStringView key) const;
  // The file's bytes with every write made, in order, as by one write after
  // the other; nothing when one of them cannot be made (see WithIniValue)
  // or the text cannot be rewritten.
  std::optional<QByteArray> With(const std::vector<IniAssignment>& writes) const;

 private:
  struct Parsed;
  IniDocument(const QByteArray& bytes, bool detectUtf16);

  IniEncoding encoding_ = IniEncoding::kWindows1252;
  bool exact_ = true;
  std::shared_ptr<const Parsed> parsed_;
};

// The value of `key` in `section` of an 8-bit text, or nothing when the
// section or the key is missing.
std::optional<QString> FindIniValue(const QByteArray& text, QStringView section, QStringView key);

// The 8-bit text with `key` of `section` set to `value`, or nothing when the
// write cannot be made: a value holding a line break (it would add lines to the
// file) or a character the code page cannot hold, or a section or key name
// that could not be read back as itself.
std::optional<QByteArray> WithIniValue(const QByteArray& text, QStringView section, QStringView key,
                                       QStringView value);

// Whether a value written with WithIniValue reads back as itself: no line
// break, only code-page characters, no blank at either end and not enclosed
// in a pair of matching quotes.
bool IniHoldsValue(QStringView value);

// Whether a name can be used as a section or key name.
bool IsIniSectionName(QStringView name);
bool IsIniKeyName(QStringView name);

// A setting's text as a signed 32-bit integer: an optional sign, then decimal
// digits, or hexadecimal ones after "0x" (or "0X") or "$". Decimal values
// must lie within the 32-bit range; hexadecimal ones are taken as a 32-bit
// pattern (up to FFFFFFFF, which is -1). Anything else is not an integer.
std::optional<int> ParseIniInteger(QStringView text);

}  // namespace condora
