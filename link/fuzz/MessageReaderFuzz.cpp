// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Fuzz target for the reader of the station's messages: whatever bytes
// arrive, in whatever pieces, it never crashes; every byte ends in exactly
// one message or among the unreadable ones; the pieces do not change what is
// read; and a whole message that follows any bytes at all is read.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "link/MessageReader.h"
#include "link/Messages.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

struct Read {
  QByteArrayList texts;
  QByteArray unreadable;
};

Read ReadAll(const QByteArray& input, qsizetype cut) {
  condora::MessageReader reader;
  reader.Feed(input.left(cut), std::chrono::nanoseconds(1));
  reader.Feed(input.mid(cut), std::chrono::nanoseconds(2));
  reader.Finish();
  Read out;
  qsizetype bytes = 0;
  for (const condora::LinkMessage& m : reader.Take()) {
    out.texts << m.text;
    bytes += m.text.size();
    if (m.text.left(m.kind.size()) != m.kind) Broken("a message does not start with its head");
  }
  out.unreadable = reader.TakeUnreadable();
  if (bytes + out.unreadable.size() != input.size()) Broken("bytes lost or invented");
  if (reader.unreadableCount() != out.unreadable.size()) Broken("unreadable count is wrong");
  if (reader.pendingBytes() != 0) Broken("bytes held after the end");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const Read whole = ReadAll(input, input.size());
  const Read split = ReadAll(input, size == 0 ? 0 : qsizetype(data[0]) % (input.size() + 1));
  if (whole.texts != split.texts || whole.unreadable != split.unreadable) {
    Broken("the pieces changed what was read");
  }
  // Each message read alone is read again as itself.
  for (const QByteArray& text : whole.texts) {
    const Read again = ReadAll(text, text.size());
    if (again.texts != QByteArrayList{text}) Broken("a message read alone reads otherwise");
  }
  // A whole message after any bytes is never lost.
  const std::vector<QByteArray> tails{condora::VcmMessage(2, 1, 47), condora::VtrFinMessage(),
                                      condora::LahFinMessage(), condora::LinkTestMessage(),
                                      condora::ChronoNextMessage(5, 17, QStringLiteral("Son"))};
  const QByteArray& tail = tails[size % tails.size()];
  const Read followed = ReadAll(input + tail, input.size());
  if (followed.texts.isEmpty() || followed.texts.back() != tail) {
    Broken("a whole message after other bytes was lost");
  }
  return 0;
}
