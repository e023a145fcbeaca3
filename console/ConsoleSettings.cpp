/*
 * Finds where the console keeps its settings and its records for the current user, and reads and
 * writes the settings as a JSON file. The paths come from environment variables read through a
 * function passed in, with a folder under the home directory as the fallback. Loading and saving
 * both go through ValidateConsoleSettings, so the same rules hold for what is read and what is
 * written. A file that cannot be used yields the default settings and a message, and stays on disk
 * unchanged.
 */
#include "console/ConsoleSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

namespace condora::console {

namespace {

// An empty HOME falls back on Qt's own idea of the home folder, so the result does not depend on
// the variable being set.
QString FromHome(const Environment& environment, const char* relative) {
  const QString home = environment("HOME");
  return QDir::cleanPath((home.isEmpty() ? QDir::homePath() : home) + u'/' +
                         QString::fromLatin1(relative));
}

// Each platform uses its own variable and ignores the other's, hence the Q_UNUSED lines.
// `xdgDefault` is relative to the home folder and includes the program's folder, whereas a value
// taken from the environment has it appended.
QString UserFolder(const Environment& environment, const char* windowsVariable,
                   const char* xdgVariable, const char* xdgDefault) {
#ifdef Q_OS_WIN
  Q_UNUSED(xdgVariable);
  Q_UNUSED(xdgDefault);
  const QString base = environment(windowsVariable);
  if (!base.isEmpty()) {
    return QDir::cleanPath(QDir::fromNativeSeparators(base) + QStringLiteral("/Condora"));
  }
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

}  // namespace

// qEnvironmentVariable gives an empty string for a variable that is not set, so the code above
// needs only isEmpty() to treat unset and empty alike.
Environment SystemEnvironment() {
  return [](const char* name) { return qEnvironmentVariable(name); };
}

// Outside Windows, XDG_CONFIG_HOME=/srv/cfg gives /srv/cfg/condora/console.json; without it the
// path is .config/condora/console.json under the home folder.
QString DefaultSettingsPath(const Environment& environment) {
  return UserFolder(environment, "APPDATA", "XDG_CONFIG_HOME", ".config/condora") +
         QStringLiteral("/console.json");
}

QString DefaultDatabasePath(const Environment& environment) {
  return UserFolder(environment, "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share/condora") +
         QStringLiteral("/records.sqlite");
}

// Stops at the first broken rule and describes it in `error`, which must not be null; a valid
// result leaves `error` untouched. An empty list of stations is valid, and so is a `purgeDays` of
// zero.
bool ValidateConsoleSettings(const ConsoleSettings& settings, QString* error) {
  QSet<QString> names;
  for (const StationAddress& s : settings.stations) {
    if (s.name.trimmed().isEmpty()) {
      *error = QStringLiteral("Une station n'a pas de nom.");
      return false;
    }
    if (names.contains(s.name)) {
      *error = QStringLiteral("Deux stations portent le nom « %1 ».").arg(s.name);
      return false;
    }
    names.insert(s.name);
    if (s.host.trimmed().isEmpty()) {
      *error = QStringLiteral("La station « %1 » n'a pas d'adresse.").arg(s.name);
      return false;
    }
    if (s.port < 1 || s.port > 65535) {
      *error =
          QStringLiteral("Le port de la station « %1 » doit être entre 1 et 65535.").arg(s.name);
      return false;
    }
  }
  if (settings.purgeDays < 0) {
    *error = QStringLiteral("Le nombre de jours de conservation ne peut pas être négatif.");
    return false;
  }
  return true;
}

LoadedSettings LoadConsoleSettings(const QString& path) {
  LoadedSettings out;
  QFile file(path);
  // A missing file is not an error: the defaults are returned with no message.
  if (!file.exists()) {
    return out;
  }
  const auto damaged = [&out, &path](const QString& why) {
    // Drops what was already read, so the caller gets either the whole file or the defaults, never
    // a mixture.
    out.settings = ConsoleSettings{};
    out.error = QStringLiteral(
                    "Le fichier de réglages %1 n'a pas pu être lu (%2) : les réglages par défaut "
                    "sont utilisés, le fichier est laissé tel quel.")
                    .arg(QDir::toNativeSeparators(path), why);
    return out;
  };
  if (!file.open(QIODevice::ReadOnly)) {
    return damaged(file.errorString());
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
  // Well-formed JSON is not enough: a file whose top level is an array is refused too.
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    return damaged(QStringLiteral("ce n'est pas un fichier de réglages de la console"));
  }
  const QJsonObject root = document.object();
  // Missing or mistyped entries do not stop the loop; they become empty strings or port 0.
  // Validation below then rejects them, so one bad station makes the whole file count as damaged.
  for (const auto& value : root.value(QStringLiteral("stations")).toArray()) {
    const QJsonObject o = value.toObject();
    out.settings.stations.push_back({o.value(QStringLiteral("name")).toString(),
                                     o.value(QStringLiteral("address")).toString(),
                                     o.value(QStringLiteral("port")).toInt()});
  }
  out.settings.centreName = root.value(QStringLiteral("centreName")).toString();
  out.settings.centreAddress = root.value(QStringLiteral("centreAddress")).toString();
  out.settings.purgeDays = root.value(QStringLiteral("purgeDays")).toInt(0);
  QString why;
  if (!ValidateConsoleSettings(out.settings, &why)) {
    return damaged(why);
  }
  return out;
}

bool SaveConsoleSettings(const QString& path, const ConsoleSettings& settings, QString* error) {
  // Checked before anything touches the disk, so settings that loading would reject are not
  // written and the existing file remains.
  if (!ValidateConsoleSettings(settings, error)) {
    return false;
  }
  QJsonArray stations;
  for (const StationAddress& s : settings.stations) {
    // These keys must match those LoadConsoleSettings reads; note that `host` is stored as
    // "address".
    stations.append(QJsonObject{{QStringLiteral("name"), s.name},
                                {QStringLiteral("address"), s.host},
                                {QStringLiteral("port"), s.port}});
  }
  const QJsonObject root{{QStringLiteral("stations"), stations},
                         {QStringLiteral("centreName"), settings.centreName},
                         {QStringLiteral("centreAddress"), settings.centreAddress},
                         {QStringLiteral("purgeDays"), settings.purgeDays}};
  const QString folder = QFileInfo(path).absolutePath();
  // mkpath also succeeds when the folder already exists, so this covers the first save and the
  // later ones.
  if (!QDir().mkpath(folder)) {
    *error =
        QStringLiteral("Le dossier %1 n'a pas pu être créé.").arg(QDir::toNativeSeparators(folder));
    return false;
  }
  // QSaveFile writes to a temporary file and replaces the real one only at commit(), so a failure
  // midway leaves the previous settings whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("Les réglages n'ont pas pu être enregistrés dans %1 : %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
  }
  file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
  // The result of write() needs no test of its own, since commit() also fails after an earlier
  // write error.
  if (!file.commit()) {
    *error = QStringLiteral("Les réglages n'ont pas pu être enregistrés dans %1 : %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
  }
  return true;
}

}  // namespace condora::console
