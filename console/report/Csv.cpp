#include "console/report/Csv.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "console/report/OnsetTiming.h"
#include "console/report/ReportContent.h"
#include "platform/RegularFile.h"
#include "tests/chronoscope/Programme.h"

namespace condora::report {

namespace {

QString Number(double value, int decimals) {
  return QString::number(value, 'f', decimals);  // C locale: always a point
}

QString Iso(const QDateTime& at) {
  return at.isValid() ? at.toLocalTime()
                            .toOffsetFromUtc(at.toLocalTime().offsetFromUtc())
                            .toString(Qt::ISODate)
                      : QString();
}

QString Iso(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

QString Categories(const CandidateInfo& c) {
  if (c.lightVehicles && c.heavyVehicles) {
    return QStringLiteral("légers et lourds");
  }
  if (c.heavyVehicles) {
    return QStringLiteral("lourds");
  }
  return c.lightVehicles ? QStringLiteral("légers") : QString();
}

QStringList CandidateFields(const CandidateInfo& c) {
  return {c.fileNumber, c.surname, c.firstName, Iso(c.birthDate), Categories(c)};
}

// One results row: the session and candidate fields, then the test's own.
class ResultRow {
 public:
  ResultRow(const SessionData& s, const TakenOn& taken, const QString& test) {
    fields_ = QStringList{QString::number(s.id), Iso(taken.at), taken.station, s.examiner};
    fields_ += CandidateFields(s.candidate);
    fields_ << test;
    while (fields_.size() < ResultColumns().size()) {
      fields_ << QString();
    }
  }
  ResultRow& Set(const QString& column, const QString& value) {
    fields_[static_cast<int>(ResultColumns().indexOf(column))] = value;
    return *this;
  }
  QByteArray Bytes() const { return CsvRow(fields_); }

 private:
  QStringList fields_;
};

void Verdict(ResultRow& row, const TestSection& section) {
  row.Set(QStringLiteral("niveau"), section.level)
      .Set(QStringLiteral("verdict"), section.stationVerdict ? section.verdict : QString());
}

QByteArray ResultRows(const SessionData& s, const DateRange& range) {
  const ReportContent content = BuildReport(s);
  QByteArray out;
  if (s.chronoscope && range.Holds(s.chronoscope->taken.at)) {
    const ChronoscopeRun& run = *s.chronoscope;
    ResultRow row(s, run.taken, QStringLiteral("chronoscope"));
    row.Set(QStringLiteral("moyenne_ms"), QString::number(run.mean))
        .Set(QStringLiteral("ecart_type_ms"), Number(run.deviation, 2))
        .Set(QStringLiteral("additions"), QString::number(run.additions))
        .Set(QStringLiteral("omissions"), QString::number(run.missed))
        .Set(QStringLiteral("erreurs"), QString::number(run.errors));
    const TimingNote timing = CheckOnsets(run.progress);
    if (const OnsetInterval* worst = timing.worst()) {
      row.Set(QStringLiteral("ecart_cadence_max_ms"), Number(worst->offsetMs(), 1));
    }
    Verdict(row, content.tests[kChronoscopeSection]);
    out += row.Bytes();
  }
  if (s.vcm && range.Holds(s.vcm->taken.at)) {
    ResultRow row(s, s.vcm->taken, QStringLiteral("vcm"));
    row.Set(QStringLiteral("erreurs"), QString::number(s.vcm->errors))
        .Set(QStringLiteral("omissions"), QString::number(s.vcm->omissions))
        .Set(QStringLiteral("duree_s"), QString::number(s.vcm->seconds));
    Verdict(row, content.tests[kVcmSection]);
    out += row.Bytes();
  }
  if (s.voiture && range.Holds(s.voiture->taken.at)) {
    ResultRow row(s, s.voiture->taken, QStringLiteral("voiture"));
    row.Set(QStringLiteral("sorties"), QString::number(s.voiture->exits))
        .Set(QStringLiteral("temps_sortie_ms"), QString::number(s.voiture->exitTime));
    Verdict(row, content.tests[kVoitureSection]);
    out += row.Bytes();
  }
  if (s.lahy && range.Holds(s.lahy->taken.at)) {
    ResultRow row(s, s.lahy->taken, QStringLiteral("lahy"));
    row.Set(QStringLiteral("erreurs"), QString::number(s.lahy->errors))
        .Set(QStringLiteral("temps_total"), Number(s.lahy->totalTime, 2))
        .Set(QStringLiteral("temps_erreur"), Number(s.lahy->errorTime, 2))
        .Set(QStringLiteral("temps_moyen_erreur"), Number(s.lahy->meanErrorTime, 2));
    Verdict(row, content.tests[kLahySection]);
    out += row.Bytes();
  }
  return out;
}

QByteArray StepRows(const SessionData& s, const DateRange& range) {
  QByteArray out;
  const QString session = QString::number(s.id);
  const QString file = s.candidate.fileNumber;
  if (s.chronoscope && range.Holds(s.chronoscope->taken.at)) {
    const ChronoscopeRun& run = *s.chronoscope;
    const TimingNote timing = CheckOnsets(run.progress);
    for (const ChronoscopeStep& step : run.steps) {
      QString offset;
      for (const OnsetInterval& i : timing.intervals) {
        if (i.toStep == step.step) {
          offset = Number(i.offsetMs(), 1);
        }
      }
      const QString answer = step.wrongKey ? QStringLiteral("mauvaise touche")
                             : step.missed ? QStringLiteral("omission")
                                           : QStringLiteral("juste");
      out += CsvRow({session, file, QStringLiteral("chronoscope"), Iso(run.taken.at),
                     QString::number(step.step), step.stimulus,
                     step.reactionMs ? Number(*step.reactionMs, 2) : QString(), answer, offset,
                     QString(), QString(), QString(), QString(), QString()});
    }
  }
  if (s.voiture && range.Holds(s.voiture->taken.at)) {
    for (const VoitureSecond& second : s.voiture->seconds) {
      out += CsvRow({session, file, QStringLiteral("voiture"), Iso(s.voiture->taken.at), QString(),
                     QString(), QString(), QString(), QString(), QString::number(second.second),
                     Number(second.meanCar1 * std::max(second.exitsCar1, 1), 2),
                     Number(second.meanCar2 * std::max(second.exitsCar2, 1), 2),
                     QString::number(second.exitsCar1), QString::number(second.exitsCar2)});
    }
  }
  return out;
}

}  // namespace

QByteArray CsvField(const QString& text) {
  QString value = text;
  bool number = false;
  value.toDouble(&number);  // a number such as -8.0 is never taken for a formula
  if (!number && !value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front())) {
    value.prepend(QLatin1Char('\''));
  }
  const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                     value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
                     value.contains(QLatin1Char(';'));
  if (quote) {
    value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    value = QLatin1Char('"') + value + QLatin1Char('"');
  }
  return value.toUtf8();
}

QByteArray CsvRow(const QStringList& fields) {
  QByteArray row;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      row += ',';
    }
    row += CsvField(fields[i]);
  }
  return row + "\r\n";
}

QByteArray CsvStart() { return QByteArray("\xEF\xBB\xBF"); }

QStringList ResultColumns() {
  return {QStringLiteral("seance"),
          QStringLiteral("date_heure"),
          QStringLiteral("poste"),
          QStringLiteral("examinateur"),
          QStringLiteral("dossier"),
          QStringLiteral("nom"),
          QStringLiteral("prenom"),
          QStringLiteral("date_naissance"),
          QStringLiteral("categories"),
          QStringLiteral("test"),
          QStringLiteral("moyenne_ms"),
          QStringLiteral("ecart_type_ms"),
          QStringLiteral("additions"),
          QStringLiteral("omissions"),
          QStringLiteral("erreurs"),
          QStringLiteral("duree_s"),
          QStringLiteral("sorties"),
          QStringLiteral("temps_sortie_ms"),
          QStringLiteral("temps_total"),
          QStringLiteral("temps_erreur"),
          QStringLiteral("temps_moyen_erreur"),
          QStringLiteral("ecart_cadence_max_ms"),
          QStringLiteral("niveau"),
          QStringLiteral("verdict")};
}

QStringList StepColumns() {
  return {QStringLiteral("seance"),
          QStringLiteral("dossier"),
          QStringLiteral("test"),
          QStringLiteral("date_heure"),
          QStringLiteral("etape"),
          QStringLiteral("stimulus"),
          QStringLiteral("temps_reaction_ms"),
          QStringLiteral("reponse"),
          QStringLiteral("ecart_cadence_ms"),
          QStringLiteral("seconde"),
          QStringLiteral("hors_route_v1_ms"),
          QStringLiteral("hors_route_v2_ms"),
          QStringLiteral("sorties_v1"),
          QStringLiteral("sorties_v2")};
}

bool DateRange::Holds(const QDateTime& at) const {
  const QDate day = at.toLocalTime().date();
  return (!from || day >= *from) && (!to || day <= *to);
}

CsvExport ExportSessions(const std::vector<SessionData>& sessions, const DateRange& range) {
  CsvExport out;
  out.results = CsvStart() + CsvRow(ResultColumns());
  out.steps = CsvStart() + CsvRow(StepColumns());
  for (const SessionData& s : sessions) {
    out.results += ResultRows(s, range);
    out.steps += StepRows(s, range);
  }
  return out;
}

QByteArray ExportCandidate(const CandidateInfo& candidate,
                           const std::vector<SessionData>& sessions) {
  QByteArray out = CsvStart();
  out += CsvRow({QStringLiteral("dossier"), QStringLiteral("nom"), QStringLiteral("prenom"),
                 QStringLiteral("date_naissance"), QStringLiteral("categories")});
  out += CsvRow(CandidateFields(candidate));
  out += "\r\n";
  out += CsvRow({QStringLiteral("seance"), QStringLiteral("ouverte_le"), QStringLiteral("poste"),
                 QStringLiteral("examinateur"), QStringLiteral("observations")});
  for (const SessionData& s : sessions) {
    out += CsvRow({QString::number(s.id), Iso(s.openedAt), s.station, s.examiner, s.remarks});
  }
  out += "\r\n";
  out += CsvRow(ResultColumns());
  for (const SessionData& s : sessions) {
    out += ResultRows(s, {});
  }
  out += "\r\n";
  out += CsvRow(StepColumns());
  for (const SessionData& s : sessions) {
    out += StepRows(s, {});
  }
  return out;
}

namespace {

// A destination that is a symbolic link is refused rather than followed: the
// save would otherwise replace whatever file the link names (any file, for
// an administrator). A FIFO or a device is refused as well.
bool CheckDestination(const QString& path, QString* error) {
  const QFileInfo info(path);
  if (info.isSymLink()) {
    *error = QStringLiteral(
                 "Impossible d’écrire %1 : c’est un lien symbolique, qui n’est pas suivi. "
                 "Supprimez-le ou choisissez un autre nom.")
                 .arg(QDir::toNativeSeparators(path));
    return false;
  }
  if (IsSpecialFile(path)) {
    *error = QStringLiteral("Impossible d’écrire %1 : ce n’est pas un fichier ordinaire.")
                 .arg(QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}

}  // namespace

bool WritePrivateFile(const QString& path, const std::function<bool(QIODevice&)>& write,
                      QString* error) {
  if (!CheckDestination(path, error)) {
    return false;
  }
  QSaveFile file(path);
  // The temporary file is made private before anything is written to it.
  const bool opened = file.open(QIODevice::WriteOnly) &&
                      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!opened || !write(file) || file.error() != QFileDevice::NoError || !file.commit()) {
    *error = QStringLiteral("Impossible d’écrire %1 : %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString());
    file.cancelWriting();
    return false;
  }
  return true;
}

bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* error) {
  return WritePrivateFile(
      path, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); }, error);
}

bool WriteCsvExport(const QString& folder, const std::vector<SessionData>& sessions,
                    const DateRange& range, QString* error) {
  if (!QDir().mkpath(folder)) {
    *error = QStringLiteral("Impossible de créer le dossier %1.").arg(folder);
    return false;
  }
  const CsvExport files = ExportSessions(sessions, range);
  const QDir dir(folder);
  // Both destinations are judged before either is written.
  if (!CheckDestination(dir.filePath(kResultsFile), error) ||
      !CheckDestination(dir.filePath(kStepsFile), error)) {
    return false;
  }
  return WritePrivateFile(dir.filePath(kResultsFile), files.results, error) &&
         WritePrivateFile(dir.filePath(kStepsFile), files.steps, error);
}

}  // namespace condora::report
