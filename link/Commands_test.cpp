// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "link/Commands.h"

#include <gtest/gtest.h>

namespace condora {
namespace {

// Checks that a text is a command only when it equals a word byte for byte, and that log text has
// its control bytes and backslashes escaped.
TEST(MatchCommandTest, EveryWordMatchesItselfAndNothingElse) {
  for (const CommandWord& entry : kCommandWords) {
    const QByteArray word(entry.word);
    EXPECT_EQ(MatchCommand(word), entry.command) << entry.word;
    // None of these variants may itself be a command: adding "gochronoscope" would fail here, as
    // "gochronoscope1" less its last byte.
    for (const QByteArray& near :
         {word + "\r\n", " " + word, word + " ", word.toUpper(), word + word, word.chopped(1),
          word + QByteArray(1, '\0'), word + "\xE9"}) {
      EXPECT_FALSE(MatchCommand(near).has_value()) << near.toStdString();
    }
  }
}

TEST(MatchCommandTest, ShortWordsDoNotTriggerTheirKin) {
  EXPECT_EQ(MatchCommand("voiture"), Command::kVoiture);
  EXPECT_EQ(MatchCommand("lahy"), Command::kLahy);
  EXPECT_EQ(MatchCommand("vcm"), Command::kVcm);
  EXPECT_FALSE(MatchCommand("VCM").has_value());
  EXPECT_FALSE(MatchCommand("voiturevcm").has_value());
  EXPECT_FALSE(MatchCommand("").has_value());
}

// Bytes 0x92 and 0x9F have characters in Windows-1252 and are shown as such, while the unassigned
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D come out as \xHH.
TEST(VisibleTextTest, ControlBytesAreWrittenOut) {
  const struct {
    QByteArray in;
    QString out;
  } cases[] = {
      {"govoiture", QStringLiteral("govoiture")},
      {"govoiture\r\n", QStringLiteral("govoiture\\r\\n")},
      {QByteArray("a\0b", 3), QStringLiteral("a\\0b")},
      {"\x1b[2J", QStringLiteral("\\x1B[2J")},
      {"back\\slash", QStringLiteral("back\\\\slash")},
      {"d\xE9j\xE0 \x92", QString::fromUtf8("déjà \u2019")},
      {"\x81\x7f", QStringLiteral("\\x81\\x7F")},
      {"\x8d\x8f\x90\x9d\x9f", QString::fromUtf8("\\x8D\\x8F\\x90\\x9D\u0178")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VisibleText(c.in), c.out) << c.in.toStdString();
  }
}

}  // namespace
}  // namespace condora
