// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <exception>

namespace condora {

// The texts of the errors the platform itself shows, the same for the real
// machine and the simulated one.

// What the error box says of an exception that escaped a handler: its
// message, or "Erreur inconnue" for anything that is not a std::exception.
QString DescribeException(const std::exception_ptr& error);

// The sound file was found but could not be played.
QString SoundUnreadableText(const QString& path);

// No sound file of that name, in any case.
QString SoundNotFoundText(const QString& path);

}  // namespace condora
