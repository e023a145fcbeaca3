#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <vector>

namespace bench {

// One result message of the station, cut out of the TCP stream.
struct LinkMessage {
  QByteArray kind;             // "chrononext", "chronoscope1", "vtrfin", ...
  QList<QByteArray> fields;    // the fields after the kind, without the ';'
  QByteArray text;             // the whole message as sent
  std::int64_t arrivalNs = 0;  // when its last byte reached the bench
};

// Cuts the examiner link's byte stream into messages. The station sends bare
// texts with no separator, so several can arrive in one segment
// ("chrononext;2/17;Son;chronoscope1;0.00;0.00;0;0;0;") and one can be split
// over two; each kind is recognised by its word and its count of ';'.
class MessageStream {
 public:
  // Adds bytes that arrived at `arrivalNs`.
  void Feed(const QByteArray& bytes, std::int64_t arrivalNs);
  // The messages completed so far, in order, removed from the stream.
  std::vector<LinkMessage> Take();
  // Bytes held back because they may be the start of a message.
  qsizetype pendingBytes() const { return buffer_.size(); }

 private:
  void Cut(std::int64_t arrivalNs);

  QByteArray buffer_;
  std::vector<LinkMessage> ready_;
};

}  // namespace bench
