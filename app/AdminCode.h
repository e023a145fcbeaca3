// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class QObject;

namespace condora {

// The administrator code that guards the settings window: four decimal
// digits, kept as a salted PBKDF2 hash in the station's own settings file
// (never in the clear, and not in the settings file the administrator edits).
// The file and its folder are readable by their owner alone. With no code
// stored, every entry is refused.
class AdminCode {
 public:
  // The station's own settings file: condora/station.ini in the user's
  // configuration folder; on Windows Condora\station.ini in the machine's
  // program data folder, shared by every account.
  static QString DefaultStorePath();

  explicit AdminCode(QString storePath);

  // Whether `code` is a valid administrator code: exactly four digits.
  static bool IsWellFormed(const QString& code);
  // Stores the hash of `code` with a fresh salt, in a private file in a
  // private folder; true when the file then holds it.
  bool Store(const QString& code);
  bool IsSet() const;
  // Exact comparison, whole text, no trimming, done on the hash. Deriving
  // the hash takes about a quarter of a second: never on the UI thread.
  bool Matches(const QString& typed) const;
  // Compares on a worker thread; `done` gets the answer on the thread of
  // `context`, through its event loop, unless `context` is gone by then.
  void MatchesLater(const QString& typed, QObject* context, std::function<void(bool)> done) const;

  const QString& storePath() const { return storePath_; }

 private:
  struct Stored {
    QByteArray salt;
    QByteArray hash;
    bool usable = false;  // written by this program: its iteration count and length
  };
  Stored ReadStored() const;
  static bool Compare(const QString& typed, const Stored& stored);
  static QByteArray Derive(const QString& code, const QByteArray& salt, int iterations);

  QString storePath_;
};

// Wrong administrator codes in a row slow the next attempts down: the first
// three are free; after the third, the next attempt must wait 2 s, and each
// wrong one after that doubles the wait, up to 5 minutes. A right code
// starts again from nothing. Times are the clock's milliseconds.
class AttemptThrottle {
 public:
  static constexpr int kFreeAttempts = 3;
  static constexpr std::int64_t kFirstWaitMs = 2000;
  static constexpr std::int64_t kLongestWaitMs = 5 * 60 * 1000;

  // How long an attempt made now must still wait; 0 when it may be checked.
  std::int64_t RemainingMs(std::int64_t nowMs) const;
  void Failed(std::int64_t nowMs);
  void Succeeded();

 private:
  int failures_ = 0;
  std::int64_t allowedFromMs_ = 0;
};

}  // namespace condora
