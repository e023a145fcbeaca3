// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/settings/ConsoleSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include "platform/RegularFile.h"

namespace condora::console {

namespace {

// Finds where the console's files live and reads, checks and writes its JSON settings. The path
// helpers pass an empty string along to mean that there is no folder, which MissingFolders() turns
// into a message for the user. Loading opens only a regular file of bounded size, parses it, then
// applies the same ValidateConsoleSettings() that saving applies before it touches the disk. A
// file that fails is given back as raw bytes beside the default settings, for KeepDamagedCopy() to
// store. Both writers end in WritePrivately(), so the settings and the copy share one atomic,
// owner-only way of being written.
QString FromHome(const Environment& environment, const char* relative) {
  const QString home = environment("HOME");
#ifdef Q_OS_WIN
  return QDir::cleanPath((home.isEmpty() ? QDir::homePath() : home) + u'/' +
                         QString::fromLatin1(relative));
#else
  // With no HOME there is no folder of the user's: the system's guess would
  // be the root of the file system.
  if (home.isEmpty() || !QDir::isAbsolutePath(home)) {
    return QString();
  }
  // cleanPath() also drops doubled separators, so a HOME of "/home/a/" gives
  // "/home/a/.config/condora" as "/home/a" does.
  return QDir::cleanPath(home + u'/' + QString::fromLatin1(relative));
#endif
}

// The platform's own variable comes first, then a default below the home folder. The result is
// empty only outside Windows, when neither the XDG variable nor HOME holds an absolute path.
QString UserFolder(const Environment& environment, const char* windowsVariable,
                   const char* xdgVariable, const char* xdgDefault) {
#ifdef Q_OS_WIN
  Q_UNUSED(xdgVariable);
  Q_UNUSED(xdgDefault);
  const QString base = environment(windowsVariable);
  if (!base.isEmpty()) {
    // Windows gives the variable with backslashes; they become forward slashes first because
    // cleanPath() and the joins with '/' work on Qt's form of a path.
    return QDir::cleanPath(QDir::fromNativeSeparators(base) + QStringLiteral("/Condora"));
  }
  // Without its variable, either kind of file lands in this one folder; the different file names
  // keep the settings and the records apart.
  return FromHome(environment, "AppData/Condora");
#else
  Q_UNUSED(windowsVariable);
  const QString xdg = environment(xdgVariable);
  // The XDG rule: a relative value is to be ignored.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
    return QDir::cleanPath(xdg + QStringLiteral("/condora"));
  }
  return FromHome(environment, xdgDefault);
#endif
}

// An empty folder must stay empty: joined blindly, it would give "/console.json", a file at the
// root of the file system.
QString InFolder(const QString& folder, const char* name) {
  return folder.isEmpty() ? QString() : folder + u'/' + QString::fromLatin1(name);
}

// Writes `bytes` to `path` by atomic replace, readable by its owner alone
// from the first byte.
bool WritePrivately(const QString& path, const QByteArray& bytes, QString* error) {
  // QSaveFile writes to a temporary file in the same folder and renames it over `path` in
  // commit(), so a failure at any earlier step leaves the old file whole.
  QSaveFile file(path);
  // The order counts: the permissions are narrowed after open(), which creates the temporary file,
  // and before write(), so the contents are never in a file others may read. A short write stops
  // the chain before commit().
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(bytes) == bytes.size() && file.commit();
  if (!written) {
    *error = QStringLiteral("Les réglages n'ont pas pu être enregistrés dans %1 : %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString());
    file.cancelWriting();
    return false;
  }
  // Done after commit(), since only then does `path` name the new file.
  MakeFilePrivate(path);
  return true;
}

}  // namespace

Environment SystemEnvironment() {
  // An unset variable comes back as a null string, which the isEmpty() tests above treat just like
  // one set to nothing.
  return [](const char* name) { return qEnvironmentVariable(name); };
}

QString DefaultSettingsPath(const Environment& environment) {
  return InFolder(UserFolder(environment, "APPDATA", "XDG_CONFIG_HOME", ".config/condora"),
                  "console.json");
}

QString DefaultDatabasePath(const Environment& environment) {
  return InFolder(UserFolder(environment, "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share/condora"),
                  "records.sqlite");
}

// Asks only for the folders this start needs: a batch run does without the settings folder, and a
// database named in the options does without the default one. With an absolute XDG_CONFIG_HOME but
// no HOME or XDG_DATA_HOME, for instance, the first test passes and the second reports the records
// folder.
QString MissingFolders(const ConsoleOptions& options, const Environment& environment) {
  const bool batch = options.batch();
  if (!batch && DefaultSettingsPath(environment).isEmpty()) {
    return QStringLiteral(
        "ni HOME ni XDG_CONFIG_HOME (chemin absolu) n'est défini : pas de dossier pour les "
        "réglages de la console");
  }
  if (options.database.isEmpty() && DefaultDatabasePath(environment).isEmpty()) {
    return QStringLiteral(
        "ni HOME ni XDG_DATA_HOME (chemin absolu) n'est défini : pas de dossier pour les "
        "dossiers des candidats (donnez --database)");
  }
  return QString();
}

// Stops at the first fault and names it. Loading and saving both go through here, so a rule made
// stricter also turns settings files already on disk into damaged ones.
bool ValidateConsoleSettings(const ConsoleSettings& settings, QString* error) {
  QSet<QString> names;
  for (const StationAddress& s : settings.stations) {
    if (s.name.trimmed().isEmpty()) {
      *error = QStringLiteral("Un poste n’a pas de nom.");
      return false;
    }
    // Names are compared exactly as stored, so "A" and "a" count as two stations.
    if (names.contains(s.name)) {
      *error = QStringLiteral("Deux postes portent le nom « %1 ».").arg(s.name);
      return false;
    }
    names.insert(s.name);
    if (s.host.trimmed().isEmpty()) {
      *error = QStringLiteral("Le poste « %1 » n’a pas d’adresse.").arg(s.name);
      return false;
    }
    // A port that is missing from the JSON, or is not a whole number, has been read as 0 and is
    // refused here.
    if (s.port < 1 || s.port > 65535) {
      *error = QStringLiteral("Le port du poste « %1 » doit être entre 1 et 65535.").arg(s.name);
      return false;
    }
  }
  if (settings.purgeDays < 0) {
    *error = QStringLiteral("Le nombre de jours de conservation ne peut pas être négatif.");
    return false;
  }
  return true;
}

// The result tells the failures apart: `notice` alone for a file that is not regular or is too
// large, `error` alone for one that could not be opened, and `error` with `damagedBytes` for one
// that was read but not understood.
LoadedSettings LoadConsoleSettings(const QString& path) {
  LoadedSettings out;
  const QFileInfo info(path);
  if (!info.exists()) {
    return out;  // missing, or a link to nothing
  }
  const QString shown = QDir::toNativeSeparators(path);
  QFile file;
  // Only a regular file is read, and the open never blocks: a FIFO would hang
  // the start-up, a device such as /dev/zero would never end.
  if (!OpenRegularFile(file, path)) {
    if (IsSpecialFile(path)) {
      out.notice = QStringLiteral(
                       "condora-console : %1 n'est pas un fichier ordinaire : réglages par défaut")
                       .arg(shown);
      return out;
    }
    // Nothing has been read at this point, so damagedBytes stays empty and there is nothing to
    // keep a copy of.
    out.error = QStringLiteral(
                    "Le fichier de réglages %1 n’a pas pu être lu (%2) : les réglages par défaut "
                    "sont utilisés, le fichier est laissé tel quel.")
                    .arg(shown, file.errorString());
    return out;
  }
  const auto tooLarge = [&out, &shown] {
    out.notice = QStringLiteral(
                     "condora-console : %1 dépasse %2 octets : il n'est pas lu, réglages par "
                     "défaut")
                     .arg(shown)
                     .arg(kMaxSettingsSize);
    return out;
  };
  // The cheap test first: a file already known to be too large is refused without reading a byte.
  if (file.size() > kMaxSettingsSize) {
    return tooLarge();
  }
  // A file that grows while it is read is cut at the bound, not followed.
  const QByteArray bytes = file.read(kMaxSettingsSize + 1);
  // The read asks for one byte more than the bound so as to tell a full file from an overlong one:
  // 1,048,576 bytes are accepted, 1,048,577 are not.
  if (bytes.size() > kMaxSettingsSize) {
    return tooLarge();
  }
  const auto damaged = [&out, &shown, &bytes](const QString& why) {
    // Validation fails after the fields have been filled in, so they are put back to the defaults;
    // otherwise half a damaged file would be used.
    out.settings = ConsoleSettings{};
    out.damagedBytes = bytes;
    out.error = QStringLiteral(
                    "Le fichier de réglages %1 n'a pas pu être lu (%2) : les réglages par défaut "
                    "sont utilisés, le fichier est laissé tel quel.")
                    .arg(shown, why);
    return out;
  };
  // Checked before parsing, or a read cut short by an I/O error would be reported as bad JSON and
  // its true reason lost.
  if (file.error() != QFileDevice::NoError) {
    return damaged(file.errorString());
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
  // Sound JSON is not enough: "[1, 2]" parses without error but has no named settings, so it is
  // damaged too.
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    return damaged(QStringLiteral("ce n’est pas un fichier de réglages de la console"));
  }
  const QJsonObject root = document.object();
  // Missing keys and wrong types raise no error here; they become empty strings and zeros. An
  // entry that is not an object thus turns into a station with no name, which the validation below
  // refuses.
  for (const auto& value : root.value(QStringLiteral("stations")).toArray()) {
    const QJsonObject o = value.toObject();
    out.settings.stations.push_back({o.value(QStringLiteral("name")).toString(),
                                     o.value(QStringLiteral("address")).toString(),
                                     o.value(QStringLiteral("port")).toInt()});
  }
  out.settings.centreName = root.value(QStringLiteral("centreName")).toString();
  out.settings.centreAddress = root.value(QStringLiteral("centreAddress")).toString();
  // A value that is absent or not a whole number becomes 0, which purges nothing.
  out.settings.purgeDays = root.value(QStringLiteral("purgeDays")).toInt(0);
  out.settings.examiner = root.value(QStringLiteral("examiner")).toString();
  out.settings.consoleId = root.value(QStringLiteral("consoleId")).toString();
  out.settings.examinerKeyFile = root.value(QStringLiteral("examinerKeyFile")).toString();
  QString why;
  if (!ValidateConsoleSettings(out.settings, &why)) {
    return damaged(why);
  }
  return out;
}

bool SaveConsoleSettings(const QString& path, const ConsoleSettings& settings, QString* error) {
  // Comes before the folder is made or the file opened, so refused settings leave the disk as it
  // was.
  if (!ValidateConsoleSettings(settings, error)) {
    return false;
  }
  QJsonArray stations;
  for (const StationAddress& s : settings.stations) {
    // These keys must match the ones LoadConsoleSettings() looks up; the station's `host` is
    // stored as "address". A key changed on one side only would read back as empty, without a
    // parse error.
    stations.append(QJsonObject{{QStringLiteral("name"), s.name},
                                {QStringLiteral("address"), s.host},
                                {QStringLiteral("port"), s.port}});
  }
  const QJsonObject root{{QStringLiteral("stations"), stations},
                         {QStringLiteral("centreName"), settings.centreName},
                         {QStringLiteral("centreAddress"), settings.centreAddress},
                         {QStringLiteral("purgeDays"), settings.purgeDays},
                         {QStringLiteral("examiner"), settings.examiner},
                         {QStringLiteral("consoleId"), settings.consoleId},
                         {QStringLiteral("examinerKeyFile"), settings.examinerKeyFile}};
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    *error =
        QStringLiteral("Le dossier %1 n’a pas pu être créé.").arg(QDir::toNativeSeparators(folder));
    return false;
  }
  // The atomic replace would otherwise put an ordinary file where a special one stood.
  if (IsSpecialFile(path)) {
    *error = QStringLiteral("%1 n'est pas un fichier ordinaire : il n'est pas remplacé.")
                 .arg(QDir::toNativeSeparators(path));
    return false;
  }
  return WritePrivately(path, QJsonDocument(root).toJson(QJsonDocument::Indented), error);
}

// QSaveFile resolves a link and writes to its target, which is why the link is removed first;
// QFile::remove() takes away the link itself. The folder of `path` must already exist, as it is
// not created here.
bool KeepDamagedCopy(const QString& path, const QByteArray& bytes, QString* error) {
  // The copy is written from the bytes already read, never by copying the
  // file again; a link in its place is replaced, not followed.
  if (QFileInfo(path).isSymLink() && !QFile::remove(path)) {
    *error = QStringLiteral("%1 est un lien qui n'a pas pu être retiré.")
                 .arg(QDir::toNativeSeparators(path));
    return false;
  }
  return WritePrivately(path, bytes, error);
}

}  // namespace condora::console
