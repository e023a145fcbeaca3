// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/RecoveryFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <set>

#include "platform/RegularFile.h"

namespace condora::console {

namespace {

constexpr char kMagic[] = "CONDORA-REPRISE 1\n";
// A raw log entry without a key (written before keys were kept), a session
// to rebuild, a raw log entry with its key.
constexpr quint8 kRawTag = 1;
constexpr quint8 kRebuildTag = 2;
constexpr quint8 kKeyedRawTag = 3;
// The remarks of an open session, its close.
constexpr quint8 kRemarksTag = 4;
constexpr quint8 kCloseTag = 5;
constexpr QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray Encode(const std::vector<RecordWrite>& writes) {
  QByteArray out;
  QDataStream stream(&out, QIODevice::WriteOnly);
  stream.setVersion(QDataStream::Qt_6_4);
  for (const RecordWrite& w : writes) {
    if (w.kind == RecordWrite::Kind::kRaw) {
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

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The records' address, made into a name: tells one database from another.
QString DigestOf(const DatabaseTarget& target) {
  const QString address = target.kind == DatabaseTarget::Kind::kSqlite
                              ? QFileInfo(target.path).absoluteFilePath()
                              : target.Describe();
  return QString::fromLatin1(
      QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// The recovery files at `place` by their number: "place" is 1, "place.N" is
// N. Whatever is there under those names, files or not.
std::map<int, QString> FilesAt(const QString& place) {
  const QFileInfo info(place);
  const QString name = info.fileName();
  const QDir folder = info.absoluteDir();
  std::map<int, QString> found;
  const QStringList entries =
      folder.entryList({name, name + QStringLiteral(".*")},
                       QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    int number = 0;
    if (entry == name) {
      number = 1;
    } else {
      bool digits = false;
      number = entry.mid(name.size() + 1).toInt(&digits);
      if (!digits || number < 2 || entry.mid(name.size() + 1) != QString::number(number)) {
        continue;
      }
    }
    found[number] = folder.filePath(entry);
  }
  return found;
}

// `path` + `suffix`, or with "-2", "-3"… when that is taken.
QString FreeName(const QString& path, const QString& suffix) {
  QString name = path + suffix;
  for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n) {
    name = path + suffix + u'-' + QString::number(n);
  }
  return name;
}

// Reads the writes that follow the file's first line, in order; the
// sessions they touch in `sessions`. False when the file is damaged or
// grows past the bound while it is read.
bool Decode(QFile& file, std::vector<RecordWrite>* raw, std::set<qint64>* sessions) {
  QDataStream stream(&file);
  stream.setVersion(QDataStream::Qt_6_4);
  while (!stream.atEnd()) {
    if (file.pos() > kMaxRecoveryFileBytes) {
      return false;
    }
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
      w.raw.direction =
          direction == 1 ? RawEntry::Direction::kSent : RawEntry::Direction::kReceived;
      w.raw.atMs = atMs;
      if (stream.status() == QDataStream::Ok) {
        if (sessionId != 0) {
          sessions->insert(sessionId);
        }
        raw->push_back(std::move(w));
      }
    } else if (tag == kRebuildTag) {
      qint64 sessionId = 0;
      stream >> sessionId;
      if (stream.status() == QDataStream::Ok) {
        sessions->insert(sessionId);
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
        raw->push_back(std::move(w));
      }
    }
    if (stream.status() != QDataStream::Ok || tag < kRawTag || tag > kCloseTag) {
      return false;
    }
  }
  return file.error() == QFileDevice::NoError;
}

enum class Outcome { kReplayed, kPutAside, kLeft, kRefused };

// Replays one recovery file; what became of it, said in `said` when it was
// not replayed.
Outcome ReplayOne(Records& records, const QString& path, Replayed* replayed,
                  std::set<qint64>* touched, QString* said) {
  const QString where = Shown(path);
  QFile file;
  if (!OpenRegularFile(file, path)) {
    if (IsSpecialFile(path)) {
      *said = QStringLiteral(
                  "%1 n'est pas un fichier ordinaire : il n'est pas lu comme fichier de reprise, "
                  "il est laissé tel quel.")
                  .arg(where);
    } else {
      *said = QStringLiteral("Le fichier de reprise %1 n'a pas pu être lu (%2) : il est gardé.")
                  .arg(where, file.errorString());
    }
    return Outcome::kLeft;
  }
  // Refused as a settings file of another user would be: what it holds
  // would go into the candidates' records.
  const FileAccess access = AccessOf(file);
  if (access.otherOwner || access.openToOthers) {
    *said = QStringLiteral(
                "Le fichier de reprise %1 %2 : il n'est pas repris, il est laissé tel quel. "
                "S'il est bien de cette console, rendez-le à son utilisateur, lisible par lui "
                "seul (chmod 600), pour qu'il soit repris au prochain démarrage.")
                .arg(where, access.otherOwner
                                ? QStringLiteral("appartient à un autre utilisateur")
                                : QStringLiteral("est lisible par d'autres utilisateurs"));
    return Outcome::kLeft;
  }
  if (file.size() > kMaxRecoveryFileBytes) {
    *said = QStringLiteral(
                "Le fichier de reprise %1 dépasse %2 Mio : ce n'est pas celui d'une console, il "
                "n'est pas lu et il est laissé tel quel.")
                .arg(where)
                .arg(kMaxRecoveryFileBytes / (1024 * 1024));
    return Outcome::kLeft;
  }
  const QByteArray magic(kMagic);
  std::vector<RecordWrite> raw;
  std::set<qint64> sessions;
  const bool whole = file.read(magic.size()) == magic && Decode(file, &raw, &sessions);
  file.close();
  if (!whole) {
    // Set aside, so that nothing is ever added to it and the name is free.
    const QString aside = FreeName(path, QStringLiteral(".illisible"));
    *said = QFile::rename(path, aside)
                ? QStringLiteral(
                      "Le fichier de reprise %1 est endommagé : il n'est pas repris ; "
                      "il est gardé sous %2.")
                      .arg(where, Shown(aside))
                : QStringLiteral(
                      "Le fichier de reprise %1 est endommagé : il n'est pas repris, "
                      "il est laissé tel quel.")
                      .arg(where);
    return Outcome::kPutAside;
  }
  QString sqlError;
  if (!raw.empty() && !records.Commit(raw, &sqlError)) {
    *said = QStringLiteral(
                "Les données du fichier de reprise %1 n'ont pas pu être écrites dans les dossiers "
                "(%2) : il est gardé pour le prochain démarrage.")
                .arg(where, sqlError);
    return Outcome::kRefused;
  }
  replayed->rawEntries += int(std::count_if(raw.begin(), raw.end(), [](const RecordWrite& w) {
    return w.kind == RecordWrite::Kind::kRaw;
  }));
  touched->insert(sessions.begin(), sessions.end());
  // The raw log holds them now: a failed removal would only replay them
  // again, which their keys make harmless, so it is only said.
  if (!QFile::remove(path)) {
    *said = QStringLiteral("Le fichier de reprise %1 a été repris mais n'a pas pu être supprimé.")
                .arg(where);
  }
  ++replayed->files;
  return Outcome::kReplayed;
}

}  // namespace

QString RecoveryPath(const DatabaseTarget& target, const QString& dataFolder) {
  if (target.kind == DatabaseTarget::Kind::kSqlite) {
    return target.path + QStringLiteral(".reprise");
  }
  return dataFolder + QStringLiteral("/reprise-") + DigestOf(target);
}

QStringList RecoveryPlaces(const DatabaseTarget& target, const QString& dataFolder,
                           const QString& tempFolder) {
  QStringList places{RecoveryPath(target, dataFolder)};
  if (target.kind == DatabaseTarget::Kind::kSqlite) {
    places << dataFolder + QStringLiteral("/reprise-") + DigestOf(target);
  }
  // A folder of this user's own in the shared temporary folder: named
  // after the data folder, which differs from one user to another.
  const QString own = QString::fromLatin1(
      QCryptographicHash::hash(QFileInfo(dataFolder).absoluteFilePath().toUtf8(),
                               QCryptographicHash::Sha256)
          .toHex()
          .left(12));
  places << tempFolder + QStringLiteral("/condora-console-") + own + QStringLiteral("/reprise-") +
                DigestOf(target);
  places.removeDuplicates();
  return places;
}

bool KeepInRecoveryFile(const QString& place, const std::vector<RecordWrite>& writes,
                        QString* written, QString* error) {
  const QString folder = QFileInfo(place).absolutePath();
  if (!QFileInfo::exists(folder)) {
    if (!QDir().mkpath(folder)) {
      *error = QStringLiteral("%1 : le dossier n'a pas pu être créé").arg(Shown(folder));
      return false;
    }
    MakeFolderPrivate(folder);
  }
  const std::map<int, QString> there = FilesAt(place);
  const int number = there.empty() ? 1 : there.rbegin()->first + 1;
  const QString path = number == 1 ? place : place + u'.' + QString::number(number);
  // Written whole under a passing name, then renamed: a file found under a
  // recovery file's name is always complete.
  const QString part = FreeName(path, QStringLiteral(".partiel"));
  QFile file(part);
  const QByteArray content = QByteArray(kMagic) + Encode(writes);
  const bool ok = file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kUserOnly) &&
                  file.write(content) == content.size() && SyncToDisk(file);
  const QString why = file.errorString();
  file.close();
  if (!ok || !QFile::rename(part, path)) {
    QFile::remove(part);
    *error =
        QStringLiteral("%1 : %2").arg(Shown(path), ok ? QStringLiteral("renommage refusé") : why);
    return false;
  }
  MakeFilePrivate(path);
  *written = path;
  return true;
}

namespace {

void ReplayAt(Records& records, const QString& place, Replayed* replayed,
              std::set<qint64>* touched) {
  const std::map<int, QString> files = FilesAt(place);
  for (auto it = files.begin(); it != files.end(); ++it) {
    QString said;
    const Outcome outcome = ReplayOne(records, it->second, replayed, touched, &said);
    if (!said.isEmpty()) {
      replayed->notReplayed << said;
    }
    if (outcome == Outcome::kLeft) {
      ++replayed->filesWaiting;
    } else if (outcome == Outcome::kRefused) {
      // The records take nothing now: this one and those after it wait
      // for the next start, in their order.
      replayed->filesWaiting += int(std::distance(it, files.end()));
      break;
    }
  }
}

// The sessions the replayed entries belong to, derived again from their
// raw log once every file is in.
void Rebuild(Records& records, const std::set<qint64>& touched, Replayed* replayed) {
  for (qint64 id : touched) {
    QString rebuildError;
    if (records.FindSession(id) && records.RebuildSession(id, &rebuildError)) {
      ++replayed->sessionsRebuilt;
    }
  }
}

}  // namespace

Replayed ReplayRecoveryFiles(Records& records, const QString& place) {
  return ReplayRecoveryFiles(records, QStringList{place});
}

Replayed ReplayRecoveryFiles(Records& records, const QStringList& places) {
  Replayed replayed;
  std::set<qint64> touched;
  for (const QString& place : places) {
    ReplayAt(records, place, &replayed, &touched);
  }
  Rebuild(records, touched, &replayed);
  return replayed;
}

bool ReplayBeforeCommand(Records& records, const QString& dataFolder, QString* error) {
  const Replayed replayed =
      ReplayRecoveryFiles(records, RecoveryPlaces(records.target(), dataFolder, QDir::tempPath()));
  if (replayed.notReplayed.isEmpty()) {
    return true;
  }
  *error = QStringLiteral(
               "des écritures d’une séance précédente n’ont pas pu être reprises, le résultat "
               "serait incomplet : %1")
               .arg(replayed.notReplayed.join(u' '));
  return false;
}

}  // namespace condora::console
