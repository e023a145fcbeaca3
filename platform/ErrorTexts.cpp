// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/ErrorTexts.h"

namespace condora {

// Builds the texts of error reports; DescribeException rethrows the stored exception to learn its
// type, so error must not be null.
QString DescribeException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // what() is decoded from the system's 8-bit encoding.
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("Erreur inconnue");
  }
}

QString SoundUnreadableText(const QString& path) {
  return QStringLiteral("Impossible de lire le fichier son %1").arg(path);
}

QString SoundNotFoundText(const QString& path) {
  return QStringLiteral("Fichier son introuvable : %1").arg(path);
}

}  // namespace condora
