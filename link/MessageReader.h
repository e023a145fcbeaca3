// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace condora {

// The result messages a station can send, by their head word.
enum class MessageKind {
  kChronoNext,     // "chrononext;k/N;next;"
  kChronoscope1,   // "chronoscope1;mean;deviation;additions;missed;total;"
  kChronoscope2,   // "chronoscope2;..." the same fields
  kFinishChrono1,  // "finishchrono1"
  kFinishChrono2,  // "finishchrono2" (never sent by the station, read all the
                   // same)
  kVoiture,        // "voiture;mean1;mean2;meanBoth;exits1;exits2;exitsBoth;"
  kVtrFin,         // "vtrfin"
  kVcm,            // "vcm;errors;omissions;seconds;"
  kLahy,           // "lahy;errors;errorTime;meanErrorTime;totalTime;"
  kLahFin,         // "lahfin;"
  kLinkTest,       // "Ha que"
  kNoSound,        // "sansson;": the station has no audio output
};

// One result message of the station, cut out of the TCP stream.
struct LinkMessage {
  MessageKind id = MessageKind::kLinkTest;
  QByteArray kind;             // the head word: "chrononext", "chronoscope1", "vtrfin", ...
  QByteArray text;             // the whole message as sent
  std::int64_t arrivalNs = 0;  // when its last byte arrived, on the caller's clock

  // The fields after the head, without the ';', read in place in `text`;
  // an empty view past the last.
  int fieldCount() const { return fieldCount_; }
  QByteArrayView field(int index) const;
  // Copies of the fields, for a caller that keeps them.
  QList<QByteArray> fieldList() const;
  // Marks the next field: `length` bytes from `start` in `text`.
  void AddField(qsizetype start, qsizetype length);

  // No message has more fields than this.
  static constexpr int kMaxFields = 6;

 private:
  std::array<std::pair<std::uint16_t, std::uint16_t>, kMaxFields> fields_{};
  int fieldCount_ = 0;
};

// Cuts the examiner link's byte stream into messages. The station sends bare
// texts with no separator, so several can arrive in one segment
// ("chrononext;2/17;Son;chronoscope1;0.00;0.00;0;0;0;") and one can be split
// over two. Each kind is recognised by its head word, its count of fields and
// the form of each field (an integer, a number with two decimals, a "k/N"
// progress, a stimulus word), so that a damaged message never swallows the one
// after it. Bytes that start no message are skipped up to the next place a
// message can start; they are counted and handed out for the raw log's viewer.
class MessageReader {
 public:
  // The longest message the station sends is well under this; a field longer
  // than its form allows ends the candidate message at once.
  static constexpr int kMaxFieldLength = 24;

  // Adds bytes that arrived at `arrival` on the caller's clock. The unit is
  // the type's: a time in milliseconds, `std::chrono::milliseconds(atMs)`,
  // is converted, and a bare number does not compile.
  void Feed(const QByteArray& bytes, std::chrono::nanoseconds arrival);
  // The stream has ended (the connection closed): what is held back can no
  // longer complete a message and is counted as unreadable.
  void Finish();

  // The messages completed so far, in order, removed from the reader.
  std::vector<LinkMessage> Take();
  // The unreadable bytes skipped since the last call, in order.
  QByteArray TakeUnreadable();

  // Bytes held back because they may be the start of a message.
  qsizetype pendingBytes() const { return buffer_.size(); }
  // Every byte skipped as unreadable since the reader was made.
  std::int64_t unreadableCount() const { return unreadableCount_; }
  // Every message read since the reader was made.
  std::int64_t messageCount() const { return messageCount_; }

 private:
  void Cut(std::int64_t arrivalNs);
  void Skip(qsizetype count);

  QByteArray buffer_;
  QByteArray unreadable_;
  std::vector<LinkMessage> ready_;
  std::int64_t unreadableCount_ = 0;
  std::int64_t messageCount_ = 0;
};

// The head word of a kind ("chrononext", "vtrfin", ...).
QByteArray HeadOf(MessageKind kind);

// The number fields of a message, read with a point as decimal separator;
// nothing when a field does not hold its kind's number.
std::optional<double> NumberField(const LinkMessage& message, int index);
std::optional<int> IntegerField(const LinkMessage& message, int index);

}  // namespace condora
