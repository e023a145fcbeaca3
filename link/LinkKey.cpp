// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "link/LinkKey.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QSaveFile>

#include "platform/RegularFile.h"

namespace condora {

namespace {

// Makes, parses, names and stores the shared secret of the examiner link. A key travels as text:
// FileText writes it under comment lines, WriteNewLinkKeyFile puts that text in a new private
// file, and ReadLinkKeyFile checks such a file before FromFileText turns it back into a key.
// Fingerprint derives a short name from the secret, and Identity builds on that name.
constexpr char kKeyWord[] = "condora-link-key";
constexpr char kFormatVersion[] = "1";
constexpr qint64 kMaxKeyFileBytes = 4096;

// True for an empty text too, so the caller checks the length itself.
bool IsHexDigits(const QByteArray& text) {
  for (char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) {
      return false;
    }
  }
  return true;
}

}  // namespace

LinkKey LinkKey::Generate() {
  QByteArray secret(kSecretBytes, '\0');
  // Each byte is drawn from the operating system's generator, not from a seeded sequence that
  // could be repeated.
  QRandomGenerator::system()->generate(secret.begin(), secret.end());
  return LinkKey(std::move(secret));
}

// Exactly one key line is accepted: a second one, even identical, voids the whole text, and a text
// of blank and # lines alone gives no key.
std::optional<LinkKey> LinkKey::FromFileText(const QByteArray& text) {
  std::optional<LinkKey> found;
  for (QByteArray line : text.split('\n')) {
    line = line.trimmed();  // a copy made on Windows ends its lines with "\r\n"
    if (line.isEmpty() || line.startsWith('#')) {
      continue;
    }
    const QList<QByteArray> words = line.simplified().split(' ');
    // The digits are checked before decoding because QByteArray::fromHex skips characters that are
    // not hexadecimal, which would yield a shorter secret instead of an error.
    if (found || words.size() != 3 || words[0] != kKeyWord || words[1] != kFormatVersion ||
        words[2].size() != 2 * kSecretBytes || !IsHexDigits(words[2])) {
      return std::nullopt;
    }
    found = LinkKey(QByteArray::fromHex(words[2]));
  }
  return found;
}

QByteArray LinkKey::FileText() const {
  return QByteArray(
             "# Condora examiner-link key. Keep it secret: copy it only to the centre's console\n"
             "# and stations, readable by the account that runs each of them alone.\n") +
         kKeyWord + ' ' + kFormatVersion + ' ' + secret_.toHex() + '\n';
}

QString LinkKey::Fingerprint() const {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // This fixed prefix keeps the fingerprint different from a plain SHA-256 of the secret.
  hash.addData(QByteArrayView("condora examiner-link key fingerprint\n"));
  hash.addData(secret_);
  // Four bytes of the hash give eight digits: 1a 2b 3c 4d becomes "1a2b-3c4d".
  const QString hex = QString::fromLatin1(hash.result().left(4).toHex());
  return hex.left(4) + u'-' + hex.mid(4);
}

QByteArray LinkKey::Identity() const { return "condora-link " + Fingerprint().toLatin1(); }

QString KeyFileProblem(KeyFileError error) {
  switch (error) {
    case KeyFileError::kNone:
      return QString();
    case KeyFileError::kMissing:
      return QStringLiteral("no such file");
    case KeyFileError::kUnreadable:
      return QStringLiteral("cannot be read");
    case KeyFileError::kNotAKey:
      return QStringLiteral("holds no examiner-link key");
    case KeyFileError::kOpenToOthers:
      return QStringLiteral("other users may read it (make it private: chmod 600)");
  }
  // Reached only by a value outside the enumeration; it reads like kNone, as an empty text.
  return QString();
}

QString KeyFileProblemFr(KeyFileError error) {
  switch (error) {
    case KeyFileError::kNone:
      return QString();
    case KeyFileError::kMissing:
      return QStringLiteral("fichier introuvable");
    case KeyFileError::kUnreadable:
      return QStringLiteral("fichier illisible");
    case KeyFileError::kNotAKey:
      return QStringLiteral("ce fichier ne contient pas de clé de liaison");
    case KeyFileError::kOpenToOthers:
      return QStringLiteral(
          "d’autres utilisateurs peuvent lire ce fichier (réservez-le à son propriétaire : "
          "chmod 600)");
  }
  return QString();
}

// `error` must not be null: it is written on every path, kNone on success.
std::optional<LinkKey> ReadLinkKeyFile(const QString& path, KeyFileError* error) {
  const auto fail = [error](KeyFileError why) -> std::optional<LinkKey> {
    *error = why;
    return std::nullopt;
  };
  if (!QFileInfo::exists(path)) {
    return fail(KeyFileError::kMissing);
  }
  QFile file;
  if (!OpenRegularFile(file, path)) {
    return fail(KeyFileError::kUnreadable);
  }
  if (IsOpenToOthers(path)) {
    return fail(KeyFileError::kOpenToOthers);
  }
  // One byte past the limit is asked for, so that a file of exactly 4096 bytes passes while a
  // longer one shows itself without being read whole.
  const QByteArray text = file.read(kMaxKeyFileBytes + 1);
  if (text.size() > kMaxKeyFileBytes) {
    return fail(KeyFileError::kNotAKey);
  }
  std::optional<LinkKey> key = LinkKey::FromFileText(text);
  if (!key) {
    return fail(KeyFileError::kNotAKey);
  }
  *error = KeyFileError::kNone;
  return key;
}

bool WriteNewLinkKeyFile(const QString& path, const LinkKey& key, QString* error) {
  // exists() follows links and is false for a dangling one, hence the separate test for a link.
  if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
    *error = QStringLiteral("un fichier existe déjà à cet endroit");
    return false;
  }
  // QSaveFile writes to a temporary file and gives it the final name only in commit(), so a
  // failure leaves no partial key at `path`.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = file.errorString();
    return false;
  }
  // Private before the secret goes in.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  if (file.write(key.FileText()) != key.FileText().size() || !file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace condora
