// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "console/records/Records.h"

namespace condora::console {

// Reads a recording of a station's link (tools/record-link/record.py writes
// them): one line per read of the socket or command sent, "+MS in TEXT" or
// "+MS out WORD", with '\' and bytes outside printable ASCII as \xNN; lines
// starting with '#' are comments. The entries carry `startMs` + MS as their
// time. Nothing, with the line at fault in `error`, when a line is not one.
std::optional<std::vector<RawEntry>> ParseLinkRecording(const QByteArray& text,
                                                        std::int64_t startMs, QString* error);

}  // namespace condora::console
