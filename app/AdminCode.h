#pragma once

#include <QByteArray>
#include <QString>

namespace condora {

// The administrator code that guards the settings window: four decimal
// digits, kept as a salted PBKDF2 hash in the station's own settings file
// (never in the clear, and not in the settings file the administrator edits).
// With no code stored, every entry is refused.
class AdminCode {
 public:
  // The station's own settings file: condora/station.ini in the user's
  // configuration folder; on Windows Condora\station.ini in the machine's
  // program data folder, shared by every account.
  static QString DefaultStorePath();

  explicit AdminCode(QString storePath);

  // Whether `code` is a valid administrator code: exactly four digits.
  static bool IsWellFormed(const QString& code);
  // Stores the hash of `code` with a fresh salt; false if the file cannot be
  // written.
  bool Store(const QString& code);
  bool IsSet() const;
  // Exact comparison, whole text, no trimming, done on the hash.
  bool Matches(const QString& typed) const;

  const QString& storePath() const { return storePath_; }

 private:
  static QByteArray Derive(const QString& code, const QByteArray& salt, int iterations);

  QString storePath_;
};

}  // namespace condora
