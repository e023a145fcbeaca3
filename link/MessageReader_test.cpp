// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "link/MessageReader.h"

#include <gtest/gtest.h>

#include "link/Messages.h"

namespace condora {
namespace {

// One message of every kind the station sends, as its own formatters write
// them.
std::vector<QByteArray> EveryKind() {
  // The reader takes exactly two decimals, so values such as 312.4567, 41.0 and plain 0 also check
  // that the formatters round and pad. "finishchrono2" is written out because FinishChronoMessage
  // gives "finishchrono1".
  return {ChronoNextMessage(1, 17, QStringLiteral("Voyant")),
          ChronoNextMessage(17, 17, QStringLiteral("-")),
          ChronoscopeStatsMessage(1, 312.4567, 41.0, 1, 2, 3),
          ChronoscopeStatsMessage(2, 0, 0, 0, 0, 0),
          FinishChronoMessage(),
          QByteArrayLiteral("finishchrono2"),
          VoitureMessage(250, 0, 250, 1, 0, 1),
          VtrFinMessage(),
          VcmMessage(2, 1, 47),
          LahyMessage(3, 1.2, 0.4, 61.3),
          LahFinMessage(),
          LinkTestMessage()};
}

// Compares messages by their exact bytes, so a cut one byte too long or too short shows up.
QByteArrayList Texts(const std::vector<LinkMessage>& messages) {
  QByteArrayList out;
  for (const LinkMessage& m : messages) {
    out << m.text;
  }
  return out;
}

// Feeds `stream` cut at `cuts`, and returns every message read.
std::vector<LinkMessage> ReadInPieces(MessageReader& reader, const QByteArray& stream,
                                      const std::vector<qsizetype>& cuts) {
  std::vector<LinkMessage> got;
  qsizetype from = 0;
  std::int64_t at = 0;
  for (qsizetype cut : cuts) {
    reader.Feed(stream.mid(from, cut - from), std::chrono::nanoseconds(++at));
    from = cut;
  }
  reader.Feed(stream.mid(from), std::chrono::nanoseconds(++at));
  for (LinkMessage& m : reader.Take()) {
    got.push_back(std::move(m));
  }
  return got;
}

TEST(MessageReader, EveryKindSplitAtEveryByteAndConcatenated) {
  const std::vector<QByteArray> kinds = EveryKind();
  QByteArray all;
  QByteArrayList expected;
  for (const QByteArray& k : kinds) {
    all += k;
    expected << k;
  }
  // Each message alone, split in two at every position.
  for (const QByteArray& k : kinds) {
    // Both ends are included: cut 0 makes the first piece empty, cut k.size() the second.
    for (qsizetype cut = 0; cut <= k.size(); ++cut) {
      MessageReader reader;
      EXPECT_EQ(Texts(ReadInPieces(reader, k, {cut})), QByteArrayList{k}) << k.data() << cut;
      // Nothing held back means the message was complete at its very last byte, with no wait for a
      // following one.
      EXPECT_EQ(reader.pendingBytes(), 0);
      EXPECT_EQ(reader.unreadableCount(), 0);
    }
  }
  // All of them back to back, split at every pair of positions.
  for (qsizetype a = 0; a <= all.size(); a += 3) {
    // `b` starts at `a`, so the middle piece may be empty, and when both cuts fall inside one
    // message it is spread over three Feed calls. The first cut moves in steps of three bytes, the
    // second visits each position after it.
    for (qsizetype b = a; b <= all.size(); ++b) {
      MessageReader reader;
      ASSERT_EQ(Texts(ReadInPieces(reader, all, {a, b})), expected) << a << ' ' << b;
      ASSERT_EQ(reader.unreadableCount(), 0);
    }
  }
  // And one byte at a time.
  std::vector<qsizetype> everyByte;
  // Stops at size - 1 because ReadInPieces feeds the last byte itself, after the final cut.
  for (qsizetype i = 1; i < all.size(); ++i) everyByte.push_back(i);
  MessageReader reader;
  EXPECT_EQ(Texts(ReadInPieces(reader, all, everyByte)), expected);
}

TEST(MessageReader, FieldsKindAndArrival) {
  MessageReader reader;
  reader.Feed("lahy;3;1.20;0.40;", std::chrono::nanoseconds(5));
  EXPECT_TRUE(reader.Take().empty());
  reader.Feed("61.30;lahfin;", std::chrono::nanoseconds(9));
  const std::vector<LinkMessage> got = reader.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, MessageKind::kLahy);
  EXPECT_EQ(got[0].kind, "lahy");
  EXPECT_EQ(got[0].fieldList(), (QByteArrayList{"3", "1.20", "0.40", "61.30"}));
  EXPECT_EQ(got[0].arrivalNs, 9);  // its last byte came then
  EXPECT_EQ(IntegerField(got[0], 0), 3);
  EXPECT_DOUBLE_EQ(*NumberField(got[0], 3), 61.3);
  EXPECT_FALSE(NumberField(got[0], 4).has_value());
  EXPECT_EQ(got[1].id, MessageKind::kLahFin);
  EXPECT_TRUE(got[1].fieldCount() == 0);
}

// Bytes that start no message are skipped, kept and counted, and whatever
// follows them is read.
TEST(MessageReader, UnreadableBytesNeverHideALaterMessage) {
  struct Case {
    const char* name;
    QByteArray garbage;
  };
  const std::vector<Case> cases{
      {"noise", QByteArray("\x01\xff zz\r\n", 7)},
      {"a command word echoed", "govoiture"},
      {"a head with a damaged field", "voiture;1.0x;"},
      {"a head whose fields never close", "vcm;1;2"},
      {"a number with three decimals", "chronoscope1;1.234;"},
      {"a wrong stimulus word", "chrononext;1/17;Lumiere;"},
      {"a wrong case", "VCM;1;2;3;"},
      {"an endless digit run", QByteArray("lahy;") + QByteArray(200, '7')},
  };
  const QByteArray after = VcmMessage(0, 0, 31) + FinishChronoMessage();
  for (const Case& c : cases) {
    MessageReader reader;
    reader.Feed(c.garbage + after, std::chrono::nanoseconds(1));
    EXPECT_EQ(Texts(reader.Take()), (QByteArrayList{VcmMessage(0, 0, 31), "finishchrono1"}))
        << c.name;
    const QByteArray skipped = reader.TakeUnreadable();
    EXPECT_EQ(reader.unreadableCount(), skipped.size()) << c.name;
    EXPECT_GT(skipped.size(), 0) << c.name;
    EXPECT_TRUE(c.garbage.startsWith(skipped.left(1))) << c.name;
    EXPECT_EQ(reader.pendingBytes(), 0) << c.name;
  }
}

// The forms of a number field, a character apart: "%.02f" writes two
// decimals after at least one digit, "%d" digits alone. What the form takes
// is read (its figures are judged by the console); the rest is not a
// message.
TEST(MessageReader, TheFormsOfANumberField) {
  struct Case {
    QByteArray total;  // the Lahy message's last field
    bool read;
  };
  for (const Case& c : {Case{"312.4", false}, Case{"312.40", true}, Case{"312.400", false},
                        Case{".50", false}, Case{"0.50", true}, Case{"-0.50", true},
                        Case{"312", false}, Case{"312.", false}, Case{"3a2.40", false}}) {
    MessageReader reader;
    reader.Feed("lahy;0;0.00;0.00;" + c.total + ";", std::chrono::nanoseconds(1));
    EXPECT_EQ(reader.Take().size(), c.read ? 1u : 0u) << c.total.toStdString();
  }
  for (const Case& c : {Case{"7", true}, Case{"-7", true}, Case{"07", true}, Case{"-0", true},
                        Case{"7.00", false}, Case{"-", false}, Case{"", false}}) {
    MessageReader reader;
    reader.Feed("vcm;" + c.total + ";0;47;", std::chrono::nanoseconds(1));
    EXPECT_EQ(reader.Take().size(), c.read ? 1u : 0u) << c.total.toStdString();
  }
}

TEST(MessageReader, FinishCountsWhatCouldNotComplete) {
  MessageReader reader;
  reader.Feed("vtrfinvoiture;12.50;0.0", std::chrono::nanoseconds(1));
  EXPECT_EQ(Texts(reader.Take()), QByteArrayList{"vtrfin"});
  EXPECT_EQ(reader.pendingBytes(), 17);
  reader.Finish();
  EXPECT_EQ(reader.pendingBytes(), 0);
  EXPECT_EQ(reader.TakeUnreadable(), "voiture;12.50;0.0");
  EXPECT_EQ(reader.unreadableCount(), 17);
}

}  // namespace
}  // namespace condora
