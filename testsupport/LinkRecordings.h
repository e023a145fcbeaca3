// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <initializer_list>
#include <vector>

#include "console/records/LinkRecording.h"
#include "testsupport/Files.h"

namespace condora::testsupport {

// Recordings of real station runs (console/fixtures/), one after the other a
// minute apart, as one session's raw log.
inline std::vector<console::RawEntry> RecordedSession(std::initializer_list<const char*> names) {
  std::vector<console::RawEntry> all;
  for (const char* name : names) {
    const QByteArray text =
        ReadBytes(QStringLiteral(CONDORA_SOURCE_DIR) + QStringLiteral("/console/fixtures/") +
                  QString::fromLatin1(name));
    QString error;
    const std::optional<std::vector<console::RawEntry>> entries = console::ParseLinkRecording(
        text, all.empty() ? 1'766'000'000'000 : all.back().atMs + 60'000, &error);
    EXPECT_TRUE(entries) << name << ": " << error.toStdString();
    if (entries) {
      all.insert(all.end(), entries->begin(), entries->end());
    }
  }
  return all;
}

// The four tests' recordings: a whole session.
inline std::vector<console::RawEntry> RecordedSession() {
  return RecordedSession({"chronoscope.link", "vcm.link", "coordination.link", "lahy.link"});
}

}  // namespace condora::testsupport
