// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/RecoveryFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <set>

namespace condora::console {

namespace {

// Serialises record writes as tagged binary records behind a text header, and reads them back into
// the records. Appending rewrites the whole file, old records first. Replaying parses the whole
// file before its first database write, commits the entries in one call, rebuilds the sessions
// concerned, then removes the file. Encode and ReplayRecoveryFile must agree on field order,
// integer widths and stream version: a change to one needs the same change in the other, and files
// already on disk keep the layout they were written with.
constexpr char kMagic[] = "CONDORA-REPRISE 1\n";
// A raw log entry without a key (written before keys were kept), a session
// to rebuild, a raw log entry with its key.
constexpr quint8 kRawTag = 1;
constexpr quint8 kRebuildTag = 2;
constexpr quint8 kKeyedRawTag = 3;
// The remarks of an open session, its close.
constexpr quint8 kRemarksTag = 4;
// The replay checks tags as one range, from kRawTag to kCloseTag. A new tag has to extend that
// range and get its own branch there.
constexpr quint8 kCloseTag = 5;
constexpr QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Integers are cast to fixed-width Qt types so that the reader can extract exactly the same
// widths. A write that is not raw, remarks or close is reduced to its session id.
QByteArray Encode(const std::vector<RecordWrite>& writes) {
  QByteArray out;
  QDataStream stream(&out, QIODevice::WriteOnly);
  stream.setVersion(QDataStream::Qt_6_4);
  for (const RecordWrite& w : writes) {
    if (w.kind == RecordWrite::Kind::kRaw) {
      // The tag tells the reader whether a key follows the bytes: an entry with an empty key gets
      // tag 1 and ends there, one with a key gets tag 3 and the key after it.
      stream << (w.raw.key.isEmpty() ? kRawTag : kKeyedRawTag) << w.raw.stationName
             << w.raw.stationAddress << qint64(w.raw.sessionId) << qint32(w.raw.direction)
             << qint64(w.raw.atMs) << w.raw.bytes;
      if (!w.raw.key.isEmpty()) {
        stream << w.raw.key;
      }
    } else if (w.kind == RecordWrite::Kind::kRemarks) {
      stream << kRemarksTag << qint64(w.sessionId) << w.remarks;
    } else if (w.kind == RecordWrite::Kind::kClose) {
      stream << kCloseTag << qint64(w.sessionId) << qint64(w.atMs);
    } else {
      stream << kRebuildTag << qint64(w.sessionId);
    }
  }
  return out;
}

}  // namespace

// A SQLite target at "/d/base.db" gives "/d/base.db.reprise". Otherwise the name uses the first 16
// of the 64 hex digits of a hash of Describe(), so the same description leads back to the same
// file at the next start.
QString RecoveryPath(const DatabaseTarget& target, const QString& dataFolder) {
  if (target.kind == DatabaseTarget::Kind::kSqlite) {
    return target.path + QStringLiteral(".reprise");
  }
  const QByteArray id =
      QCryptographicHash::hash(target.Describe().toUtf8(), QCryptographicHash::Sha256).toHex();
  return dataFolder + QStringLiteral("/reprise-") + QString::fromLatin1(id.left(16));
}

bool AppendToRecoveryFile(const QString& path, const std::vector<RecordWrite>& writes,
                          QString* error) {
  QByteArray content;
  QFile existing(path);
  if (existing.exists()) {
    if (!existing.open(QIODevice::ReadOnly)) {
      *error =
          QStringLiteral("%1 : %2").arg(QDir::toNativeSeparators(path), existing.errorString());
      return false;
    }
    content = existing.readAll();
    existing.close();
  } else {
    // The result is not looked at: if the folder could not be made, opening the file below fails
    // and reports why.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Made first, private, so the replacement below keeps its permissions.
    QFile made(path);
    if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, kUserOnly)) {
      *error = QStringLiteral("%1 : %2").arg(QDir::toNativeSeparators(path), made.errorString());
      return false;
    }
    made.close();
  }
  // A file just created above is empty and gets the header here. Later appends find content and
  // add only their records, so the header appears once.
  if (content.isEmpty()) {
    content = kMagic;
  }
  content += Encode(writes);
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and commit() swaps it in. A short write or a failed
  // commit therefore leaves the previous content in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
    *error = QStringLiteral("%1 : %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
  }
  // This also narrows a file that already existed with wider permissions. The data is in place by
  // now, so the outcome does not change the answer.
  QFile::setPermissions(path, kUserOnly);
  return true;
}

// An absent file is a success with both counts at 0; nullopt means an error, with its message in
// `error`.
std::optional<Replayed> ReplayRecoveryFile(Records& records, const QString& path, QString* error) {
  QFile file(path);
  if (!file.exists()) {
    return Replayed{};
  }
  const QString where = QDir::toNativeSeparators(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("Le fichier de reprise %1 n'a pas pu être lu : %2")
                 .arg(where, file.errorString());
    return std::nullopt;
  }
  const QByteArray content = file.readAll();
  file.close();
  const QByteArray magic(kMagic);
  if (!content.startsWith(magic)) {
    *error = QStringLiteral("Le fichier de reprise %1 n'est pas lisible : il est laissé tel quel.")
                 .arg(where);
    return std::nullopt;
  }
  QDataStream stream(content.mid(magic.size()));
  stream.setVersion(QDataStream::Qt_6_4);
  std::vector<RecordWrite> raw;
  // A set, so a session named by many entries is rebuilt once.
  std::set<qint64> sessions;
  while (!stream.atEnd()) {
    quint8 tag = 0;
    stream >> tag;
    if (tag == kRawTag || tag == kKeyedRawTag) {
      RecordWrite w;
      qint64 sessionId = 0;
      qint32 direction = 0;
      qint64 atMs = 0;
      stream >> w.raw.stationName >> w.raw.stationAddress >> sessionId >> direction >> atMs >>
          w.raw.bytes;
      if (tag == kKeyedRawTag) {
        stream >> w.raw.key;
      }
      w.raw.sessionId = sessionId;
      // 1 is read as sent and any other number as received.
      w.raw.direction =
          direction == 1 ? RawEntry::Direction::kSent : RawEntry::Direction::kReceived;
      w.raw.atMs = atMs;
      // A record cut short sets the stream's status, so it is not kept, and the check at the end
      // of the loop then gives up.
      if (stream.status() == QDataStream::Ok) {
        if (sessionId != 0) {
          sessions.insert(sessionId);
        }
        raw.push_back(std::move(w));
      }
    } else if (tag == kRebuildTag) {
      qint64 sessionId = 0;
      stream >> sessionId;
      if (stream.status() == QDataStream::Ok) {
        sessions.insert(sessionId);
      }
    } else if (tag == kRemarksTag || tag == kCloseTag) {
      // In their place among the raw log's entries.
      RecordWrite w;
      w.kind = tag == kRemarksTag ? RecordWrite::Kind::kRemarks : RecordWrite::Kind::kClose;
      qint64 sessionId = 0;
      qint64 atMs = 0;
      stream >> sessionId;
      if (tag == kRemarksTag) {
        stream >> w.remarks;
      } else {
        stream >> atMs;
      }
      w.sessionId = sessionId;
      w.atMs = atMs;
      if (stream.status() == QDataStream::Ok) {
        raw.push_back(std::move(w));
      }
    }
    // Records carry no length, so after an unknown tag the start of the next one cannot be found.
    // The whole file is refused, and nothing has been written to the records yet.
    if (stream.status() != QDataStream::Ok || tag < kRawTag || tag > kCloseTag) {
      *error = QStringLiteral("Le fichier de reprise %1 est endommagé : il est laissé tel quel.")
                   .arg(where);
      return std::nullopt;
    }
  }
  QString sqlError;
  // This comes before the rebuilds, which work from the raw log. A file holding only rebuild
  // records has nothing to commit.
  if (!raw.empty() && !records.Commit(raw, &sqlError)) {
    *error = QStringLiteral(
                 "Les données du fichier de reprise %1 n'ont pas pu être écrites dans les dossiers "
                 "(%2) : il est gardé pour le prochain démarrage.")
                 .arg(where, sqlError);
    return std::nullopt;
  }
  Replayed replayed;
  // The list also holds remarks and closes, so only the raw kind is counted. The count is of
  // entries read from the file, including those the raw log held already.
  replayed.rawEntries = int(std::count_if(raw.begin(), raw.end(), [](const RecordWrite& w) {
    return w.kind == RecordWrite::Kind::kRaw;
  }));
  for (qint64 id : sessions) {
    QString rebuildError;
    // A session that is not found, or whose rebuild fails, is left out of the count and does not
    // stop the others.
    if (records.FindSession(id) && records.RebuildSession(id, &rebuildError)) {
      ++replayed.sessionsRebuilt;
    }
  }
  // The raw log holds them now: a failed removal would only replay them
  // twice, so it is said.
  if (!QFile::remove(path)) {
    *error = QStringLiteral("Le fichier de reprise %1 a été repris mais n'a pas pu être supprimé.")
                 .arg(where);
    return std::nullopt;
  }
  return replayed;
}

}  // namespace condora::console
