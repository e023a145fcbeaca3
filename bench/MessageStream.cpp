#include "bench/MessageStream.h"

#include <array>

namespace bench {

namespace {

// The station's messages: the word, then either nothing (a bare word) or ';'
// followed by `fields` fields each closed by ';'.
struct Kind {
  const char* word;
  int fields;  // -1: a bare word with no ';'
};

constexpr std::array<Kind, 11> kKinds{{
    {"chrononext", 2},
    {"chronoscope1", 5},
    {"chronoscope2", 5},
    {"finishchrono1", -1},
    {"finishchrono2", -1},
    {"voiture", 6},
    {"vtrfin", -1},
    {"vcm", 3},
    {"lahy", 4},
    {"lahfin", 0},
    {"Ha que", -1},
}};

enum class Match { kNo, kMaybe, kYes };

// Whether `buffer` starts with a whole message of `kind`; `length` is its size.
Match MatchKind(const QByteArray& buffer, const Kind& kind, qsizetype* length) {
  const QByteArray word(kind.word);
  const qsizetype common = std::min(buffer.size(), word.size());
  if (buffer.left(common) != word.left(common)) {
    return Match::kNo;
  }
  if (buffer.size() < word.size()) {
    return Match::kMaybe;
  }
  if (kind.fields < 0) {
    *length = word.size();
    return Match::kYes;
  }
  if (buffer.size() == word.size()) {
    return Match::kMaybe;
  }
  if (buffer[word.size()] != ';') {
    return Match::kNo;
  }
  qsizetype at = word.size() + 1;
  for (int i = 0; i < kind.fields; ++i) {
    const qsizetype end = buffer.indexOf(';', at);
    if (end < 0) {
      return Match::kMaybe;
    }
    at = end + 1;
  }
  *length = at;
  return Match::kYes;
}

}  // namespace

void MessageStream::Feed(const QByteArray& bytes, std::int64_t arrivalNs) {
  buffer_.append(bytes);
  Cut(arrivalNs);
}

std::vector<LinkMessage> MessageStream::Take() {
  std::vector<LinkMessage> out;
  out.swap(ready_);
  return out;
}

void MessageStream::Cut(std::int64_t arrivalNs) {
  while (!buffer_.isEmpty()) {
    bool maybe = false;
    bool cut = false;
    for (const Kind& kind : kKinds) {
      qsizetype length = 0;
      const Match match = MatchKind(buffer_, kind, &length);
      if (match == Match::kYes) {
        LinkMessage message;
        message.kind = kind.word;
        message.text = buffer_.left(length);
        message.arrivalNs = arrivalNs;
        if (kind.fields > 0) {
          const QByteArray body = message.text.mid(message.kind.size() + 1);
          message.fields = body.left(body.size() - 1).split(';');
        }
        ready_.push_back(std::move(message));
        buffer_.remove(0, length);
        cut = true;
        break;
      }
      maybe = maybe || match == Match::kMaybe;
    }
    if (cut) {
      continue;
    }
    if (maybe) {
      return;  // the rest of a message is still on its way
    }
    buffer_.remove(0, 1);  // matches no message
  }
}

}  // namespace bench
