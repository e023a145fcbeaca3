#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace condora {

// The text of a Windows INI (private-profile) file, read and changed in
// memory, byte for byte. The file is 8-bit, in the Windows Western code page.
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

// The value of `key` in `section`, or nothing when the section or the key is
// missing.
std::optional<QString> FindIniValue(const QByteArray& text, QStringView section, QStringView key);

// The text with `key` of `section` set to `value`, or nothing when the write
// cannot be made: a value holding a line break (it would add lines to the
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
