// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace condora {

// The 8-bit Windows Western code page (1252) in which the station's settings
// file is written. Every one of the 256 bytes decodes to one character (the
// five bytes the code page leaves unassigned decode to the C1 controls of the
// same value, as Windows does), so decoding and encoding again gives back the
// very same bytes.
QString DecodeWindows1252(QByteArrayView bytes);

// The bytes of `text`, or nothing when it holds a character the code page
// has no byte for.
std::optional<QByteArray> EncodeWindows1252(QStringView text);

}  // namespace condora
