// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "link/MessageReader.h"

#include <QByteArrayView>

#include <array>
#include <charconv>
#include <cstring>

namespace condora {

namespace {

// The form of one field: 'i' an integer ("%d"), 'f' a number with two
// decimals ("%.02f"), 'p' a progress "k/N", 'w' a stimulus word.
struct Kind {
  MessageKind id;
  const char* head;
  const char* fields;  // one form letter per field; nullptr: a bare word with no ';'
};

// Cut tries the kinds in this order and takes the first whole match. No head here is the start of
// another, so the order makes no difference; a bare word that began a longer head would be cut out
// before the longer one could be read. An empty form string still asks for the ';' after the head.
constexpr std::array<Kind, 12> kKinds{{
    {MessageKind::kChronoNext, "chrononext", "pw"},
    {MessageKind::kChronoscope1, "chronoscope1", "ffiii"},
    {MessageKind::kChronoscope2, "chronoscope2", "ffiii"},
    {MessageKind::kFinishChrono1, "finishchrono1", nullptr},
    {MessageKind::kFinishChrono2, "finishchrono2", nullptr},
    {MessageKind::kVoiture, "voiture", "fffiii"},
    {MessageKind::kVtrFin, "vtrfin", nullptr},
    {MessageKind::kVcm, "vcm", "iii"},
    {MessageKind::kLahy, "lahy", "ifff"},
    {MessageKind::kLahFin, "lahfin", ""},
    {MessageKind::kLinkTest, "Ha que", nullptr},
    {MessageKind::kNoSound, "sansson", ""},
}};

// kMaybe means right so far but ended by the end of the buffer: Cut then waits for more bytes
// instead of skipping.
enum class Match { kNo, kMaybe, kYes };

// A plain comparison also works for bytes above 0x7F, which are negative where char is signed and
// undefined for std::isdigit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is a whole field of `form` (closed) or the start of one
// (open).
Match CheckField(char form, QByteArrayView text, bool closed) {
  // Holds for open fields too, so a digit run that never meets a ';' is given up at its 25th byte
  // instead of being held back for ever.
  if (text.size() > MessageReader::kMaxFieldLength) {
    return Match::kNo;
  }
  const Match whole = closed ? Match::kYes : Match::kMaybe;
  if (form == 'w') {
    for (const char* word : {"Voyant", "Son", "-"}) {
      const QByteArrayView w(word);
      // An open field passes as any prefix of a word, even an empty one: "So" may still become
      // "Son". A closed field must equal the word.
      if (closed ? text == w : w.startsWith(text)) {
        return whole;
      }
    }
    return Match::kNo;
  }
  qsizetype at = 0;
  // Numbers may be negative, the k of a progress may not.
  if (form != 'p' && at < text.size() && text[at] == '-') {
    ++at;
  }
  // First part: digits.
  const qsizetype firstStart = at;
  while (at < text.size() && IsDigit(text[at])) {
    ++at;
  }
  const qsizetype firstDigits = at - firstStart;
  if (form == 'i') {
    if (at != text.size()) {
      return Match::kNo;
    }
    // Nothing at all, or a lone '-', will do while the field is open; a closed one needs a digit.
    return closed ? (firstDigits > 0 ? Match::kYes : Match::kNo) : Match::kMaybe;
  }
  // Any letter but 'w', 'i' and 'f' is read as a progress from here on, so a new form letter needs
  // a branch of its own.
  const char separator = form == 'f' ? '.' : '/';
  if (at == text.size()) {
    return closed ? Match::kNo : Match::kMaybe;
  }
  if (text[at] != separator || firstDigits == 0) {
    return Match::kNo;
  }
  ++at;
  const qsizetype secondStart = at;
  while (at < text.size() && IsDigit(text[at])) {
    ++at;
  }
  const qsizetype secondDigits = at - secondStart;
  if (at != text.size()) {
    return Match::kNo;
  }
  if (form == 'f' && secondDigits > 2) {
    return Match::kNo;
  }
  if (!closed) {
    return Match::kMaybe;
  }
  // "12.5" is kMaybe while open, but once closed its single decimal makes it kNo; "12.50" passes.
  const bool complete = form == 'f' ? secondDigits == 2 : secondDigits > 0;
  return complete ? Match::kYes : Match::kNo;
}

// Whether `view` starts with a whole message of `kind`; `length` is its size.
Match MatchKind(QByteArrayView view, const Kind& kind, qsizetype* length) {
  const QByteArrayView head(kind.head);
  const qsizetype common = std::min(view.size(), head.size());
  if (view.first(common) != head.first(common)) {
    return Match::kNo;
  }
  if (view.size() < head.size()) {
    return Match::kMaybe;
  }
  if (kind.fields == nullptr) {
    *length = head.size();
    return Match::kYes;
  }
  if (view.size() == head.size()) {
    return Match::kMaybe;
  }
  if (view[head.size()] != ';') {
    return Match::kNo;
  }
  qsizetype at = head.size() + 1;
  for (const char* form = kind.fields; *form != '\0'; ++form) {
    // A field is never longer than its form allows: the search for its end
    // stops there.
    const qsizetype reach =
        std::min(view.size() - at, qsizetype{MessageReader::kMaxFieldLength + 1});
    const qsizetype end = view.sliced(at, reach).indexOf(';');
    const bool closed = end >= 0;
    const QByteArrayView field = view.sliced(at, closed ? end : reach);
    const Match match = CheckField(*form, field, closed);
    if (match != Match::kYes) {
      return match;
    }
    at += end + 1;
  }
  *length = at;
  return Match::kYes;
}

}  // namespace

QByteArrayView LinkMessage::field(int index) const {
  if (index < 0 || index >= fieldCount_) {
    return {};
  }
  return QByteArrayView(text).sliced(fields_[size_t(index)].first, fields_[size_t(index)].second);
}

QList<QByteArray> LinkMessage::fieldList() const {
  QList<QByteArray> out;
  for (int i = 0; i < fieldCount_; ++i) {
    out.append(field(i).toByteArray());
  }
  return out;
}

void LinkMessage::AddField(qsizetype start, qsizetype length) {
  if (fieldCount_ < kMaxFields) {
    fields_[size_t(fieldCount_++)] = {std::uint16_t(start), std::uint16_t(length)};
  }
}

// Gives an empty array for a value that has no row in kKinds.
QByteArray HeadOf(MessageKind kind) {
  for (const Kind& k : kKinds) {
    if (k.id == kind) {
      return QByteArray(k.head);
    }
  }
  return {};
}

void MessageReader::Feed(const QByteArray& bytes, std::chrono::nanoseconds arrival) {
  if (buffer_.isEmpty()) {
    buffer_ = bytes;  // shared, not copied, until the rest is held back
  } else {
    buffer_.append(bytes);
  }
  Cut(arrival.count());
}

// Feed has already cut out the whole messages, so what remains is the start of one at most.
void MessageReader::Finish() { Skip(buffer_.size()); }

std::vector<LinkMessage> MessageReader::Take() {
  std::vector<LinkMessage> out;
  out.swap(ready_);
  return out;
}

// Hands over the bytes only; unreadableCount_ keeps its running total.
QByteArray MessageReader::TakeUnreadable() {
  QByteArray out;
  out.swap(unreadable_);
  return out;
}

void MessageReader::Skip(qsizetype count) {
  unreadable_.append(buffer_.left(count));
  unreadableCount_ += count;
  buffer_.remove(0, count);
}

void MessageReader::Cut(std::int64_t arrivalNs) {
  // Messages are cut from the front of what has come, in one pass: only
  // what is left at the end (a message still on its way) is kept.
  const QByteArrayView all(buffer_);
  qsizetype at = 0;
  qsizetype skippedFrom = -1;  // the start of a run of unreadable bytes
  const auto endSkip = [&] {
    if (skippedFrom >= 0) {
      unreadable_.append(all.sliced(skippedFrom, at - skippedFrom));
      unreadableCount_ += at - skippedFrom;
      skippedFrom = -1;
    }
  };
  while (at < all.size()) {
    const QByteArrayView rest = all.sliced(at);
    bool maybe = false;
    bool cut = false;
    for (const Kind& kind : kKinds) {
      qsizetype length = 0;
      const Match match = MatchKind(rest, kind, &length);
      if (match == Match::kYes) {
        endSkip();
        LinkMessage message;
        message.id = kind.id;
        message.kind = QByteArray::fromRawData(kind.head, qsizetype(std::strlen(kind.head)));
        message.text = rest.first(length).toByteArray();
        message.arrivalNs = arrivalNs;
        if (kind.fields != nullptr && kind.fields[0] != '\0') {
          // Each field is marked where it is in the message's own text.
          const QByteArrayView text(message.text);
          qsizetype from = message.kind.size() + 1;
          while (from < text.size()) {
            const qsizetype end = text.indexOf(';', from);
            message.AddField(from, end - from);
            from = end + 1;
          }
        }
        ready_.push_back(std::move(message));
        ++messageCount_;
        at += length;
        cut = true;
        break;
      }
      maybe = maybe || match == Match::kMaybe;
    }
    if (cut) {
      continue;
    }
    if (maybe) {
      break;  // the rest of a message is still on its way
    }
    if (skippedFrom < 0) {
      skippedFrom = at;  // starts no message
    }
    ++at;
  }
  endSkip();
  if (at == all.size()) {
    buffer_.clear();
  } else if (at > 0) {
    buffer_ = buffer_.sliced(at);
  }
}

std::optional<double> NumberField(const LinkMessage& message, int index) {
  const QByteArrayView field = message.field(index);
  if (field.isEmpty()) {
    return std::nullopt;
  }
  double value = 0;
  const auto result = std::from_chars(field.constData(), field.constData() + field.size(), value);
  if (result.ec != std::errc() || result.ptr != field.constData() + field.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> IntegerField(const LinkMessage& message, int index) {
  const QByteArrayView field = message.field(index);
  if (field.isEmpty()) {
    return std::nullopt;
  }
  int value = 0;
  const auto result = std::from_chars(field.constData(), field.constData() + field.size(), value);
  if (result.ec != std::errc() || result.ptr != field.constData() + field.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace condora
