// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/InputChannels.h"

namespace condora {

std::optional<int> ResolveChannel(const QString& field) {
  if (field.size() == 1 && field[0] >= u'1' && field[0] <= u'8') {
    return field[0].unicode() - u'0';
  }
  return std::nullopt;
}

}  // namespace condora
