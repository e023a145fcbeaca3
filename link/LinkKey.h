// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace condora {

// The centre's examiner-link key: 256 random bits shared by the console and
// the centre's stations, each of which keeps it in a key file. Over the link
// both sides prove they hold it without sending it (TLS with a pre-shared
// key), and everything after that proof is encrypted with it.
//
// The key file is text, so that it survives any copy:
//
//   # Condora examiner-link key ...
//   condora-link-key 1 <64 hexadecimal digits>
//
// The secret never leaves this class but into the TLS handshake and into a
// key file: no text of it is ever shown or logged. Its fingerprint, a hash
// from which the key cannot be found, tells two keys apart on screen.
class LinkKey {
 public:
  static constexpr int kSecretBytes = 32;

  // A new key from the system's random source.
  static LinkKey Generate();
  // The key a key file's bytes hold; nothing when they hold none (or more
  // than one).
  static std::optional<LinkKey> FromFileText(const QByteArray& text);
  // The key file's bytes for this key.
  QByteArray FileText() const;

  // The secret itself, for the TLS handshake alone.
  const QByteArray& secret() const { return secret_; }
  // Eight hexadecimal digits in two groups, "3f2a-91c0": the same on every
  // machine that holds this key.
  QString Fingerprint() const;
  // What the console names its key by in the handshake (sent in clear): the
  // fingerprint, so that a station can tell another key from a damaged
  // handshake.
  QByteArray Identity() const;

  friend bool operator==(const LinkKey& a, const LinkKey& b) { return a.secret_ == b.secret_; }

 private:
  explicit LinkKey(QByteArray secret) : secret_(std::move(secret)) {}
  QByteArray secret_;
};

// Why a key file could not be used.
enum class KeyFileError {
  kNone,
  kMissing,      // nothing at that path
  kUnreadable,   // not a regular file, or it cannot be read
  kNotAKey,      // it holds no key, or more than 4 KiB
  kOpenToOthers  // on POSIX systems, readable or writable by others than its owner
};

// What is wrong with a key file, for a log line ("cannot be read"), and the
// same in French for the windows.
QString KeyFileProblem(KeyFileError error);
QString KeyFileProblemFr(KeyFileError error);

// Reads the key file at `path`. A key file that other users may read is
// refused (on POSIX systems; Windows keeps it to its folder's rights).
std::optional<LinkKey> ReadLinkKeyFile(const QString& path, KeyFileError* error);

// Writes `key` to a new key file at `path`, readable by its owner alone
// from its first byte; never replaces a file already there. False, with the
// reason in `error` (the system's, or in French for a file already there),
// when it could not.
bool WriteNewLinkKeyFile(const QString& path, const LinkKey& key, QString* error);

}  // namespace condora
