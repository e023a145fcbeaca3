// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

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

// Turns session records into delimited tables held in memory, then saves them to a folder with
// owner-only permissions. Each session goes through two row builders, one for results and one for
// steps, and both choose and order their runs through the same helper. Cells are escaped by a
// single function on their way to bytes. Column order is shared between the header lists and the
// row builders, so the two must change together. The two export writers build their whole content
// before they touch a destination, and failures are told through a string pointer that must not be
// null.
QString Number(double value, int decimals, CsvDialect dialect) {
  return CsvNumber(value, decimals, dialect);
}

// Converts to a fixed offset because Qt prints the offset for such a time but leaves it out for a
// plain local one. 10:00 UTC under a two-hour offset reads 12:00:00+02:00, which still names one
// instant. An invalid time gives an empty cell.
QString Iso(const QDateTime& at) {
  return at.isValid() ? at.toLocalTime()
                            .toOffsetFromUtc(at.toLocalTime().offsetFromUtc())
                            .toString(Qt::ISODate)
                      : QString();
}

QString Iso(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

// The case with both flags is tested first, since either single test would also match it. With
// neither flag the cell stays empty.
QString Categories(const CandidateInfo& c) {
  if (c.lightVehicles && c.heavyVehicles) {
    return QStringLiteral("légers et lourds");
  }
  if (c.heavyVehicles) {
    return QStringLiteral("lourds");
  }
  return c.lightVehicles ? QStringLiteral("légers") : QString();
}

// Shared by the results rows and the candidate's own table, so the order must match both headers:
// dossier, nom, prenom, date_naissance, categories.
QStringList CandidateFields(const CandidateInfo& c) {
  return {c.fileNumber, c.surname, c.firstName, Iso(c.birthDate), Categories(c)};
}

// One results row: the session and candidate fields, then the run's own.
class ResultRow {
 public:
  // Fills the first fifteen columns by position, from seance to depart, in the order of
  // ResultColumns. The columns after them depend on the test and are set by name.
  ResultRow(const SessionData& s, const TakenOn& taken, const QString& test, bool retained) {
    fields_ = QStringList{QString::number(s.id), Iso(taken.at), taken.station, s.examiner};
    fields_ += CandidateFields(s.candidate);
    // Only a positive run number is printed; zero leaves the passage column empty.
    fields_ << test << (taken.number > 0 ? QString::number(taken.number) : QString())
            << (retained ? QStringLiteral("oui") : QStringLiteral("non")) << taken.state;
    // Said of a completed run only: one stopped before its end has no score.
    fields_ << (!taken.complete() ? QString()
                : taken.flags.isEmpty()
                    ? QStringLiteral("valide")
                    : QStringLiteral("douteux : ") + taken.flags.join(QStringLiteral(" ; ")));
    fields_ << taken.start;
    // Pads the row to the header's full width, so that Set can assign to any column and a figure
    // that a test lacks stays an empty cell.
    while (fields_.size() < ResultColumns().size()) {
      fields_ << QString();
    }
  }
  // Finds the cell by the header's exact text. The name must be one that ResultColumns lists: any
  // other gives index -1, which is no valid position. Returning the row lets calls be chained.
  ResultRow& Set(const QString& column, const QString& value) {
    fields_[static_cast<int>(ResultColumns().indexOf(column))] = value;
    return *this;
  }
  QByteArray Bytes(CsvDialect dialect) const { return CsvRow(fields_, dialect); }

 private:
  QStringList fields_;
};

// The level is written in any case, the verdict only when the section's stationVerdict is set.
void Verdict(ResultRow& row, const TestSection& section) {
  row.Set(QStringLiteral("niveau"), section.level)
      .Set(QStringLiteral("verdict"), section.stationVerdict ? section.verdict : QString());
}

// Which runs a file holds: the retained ones, or every run of the session.
enum class Runs { kRetained, kAll };

// Calls `each` with the retained run (when there is one and `which` allows)
// and then, for kAll, every other run, in the order they came.
template <typename Run, typename Each>
void ForRuns(const std::optional<Run>& retained, const std::vector<Run>& others, Runs which,
             const DateRange& range, Each each) {
  // Holds pointers into the session's own data, which must stay unchanged until the last callback
  // has returned. The flag beside each pointer tells the retained run from the others.
  std::vector<std::pair<const Run*, bool>> runs;
  if (retained) {
    runs.emplace_back(&*retained, true);
  }
  if (which == Runs::kAll) {
    for (const Run& run : others) {
      runs.emplace_back(&run, false);
    }
  }
  // The run number decides the order, not the retained flag: a retained run numbered 5 comes after
  // another numbered 1. The stable sort keeps runs of equal number in the order they were added,
  // the retained one first.
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    return a.first->taken.number < b.first->taken.number;
  });
  for (const auto& [run, isRetained] : runs) {
    // The date filter applies to each run's own time, not to the session's, so a session may be
    // exported in part.
    if (range.Holds(run->taken.at)) {
      each(*run, isRetained);
    }
  }
}

// Rows come out grouped by test (chronoscope, vcm, coordination, lahy) and by run number within
// each. The report content is built once per session, and its sections are read for the retained
// runs alone.
QByteArray ResultRows(const SessionData& s, const DateRange& range, Runs which, CsvDialect d) {
  const ReportContent content = BuildReport(s);
  QByteArray out;
  ForRuns(s.chronoscope, s.others.chronoscope, which, range,
          [&](const ChronoscopeRun& run, bool retained) {
            ResultRow row(s, run.taken, QStringLiteral("chronoscope"), retained);
            row.Set(QStringLiteral("moyenne_ms"), QString::number(run.mean))
                .Set(QStringLiteral("ecart_type_ms"), Number(run.deviation, 2, d))
                .Set(QStringLiteral("additions"), QString::number(run.additions))
                .Set(QStringLiteral("omissions"), QString::number(run.missed))
                .Set(QStringLiteral("erreurs"), QString::number(run.errors));
            const TimingNote timing = CheckOnsets(run.progress);
            // No worst interval means there is nothing to compare, and the column stays empty
            // rather than showing zero.
            if (const OnsetInterval* worst = timing.worst()) {
              row.Set(QStringLiteral("ecart_cadence_max_ms"), Number(worst->offsetMs(), 1, d));
            }
            // The section's level and verdict are not copied onto the other runs, whose two
            // columns stay empty.
            if (retained) {
              Verdict(row, content.tests[kChronoscopeSection]);
            }
            out += row.Bytes(d);
          });
  ForRuns(s.vcm, s.others.vcm, which, range, [&](const VcmRun& run, bool retained) {
    ResultRow row(s, run.taken, QStringLiteral("vcm"), retained);
    row.Set(QStringLiteral("erreurs"), QString::number(run.errors))
        .Set(QStringLiteral("omissions"), QString::number(run.omissions))
        .Set(QStringLiteral("duree_s"), QString::number(run.seconds));
    if (retained) {
      Verdict(row, content.tests[kVcmSection]);
    }
    out += row.Bytes(d);
  });
  ForRuns(s.voiture, s.others.voiture, which, range, [&](const VoitureRun& run, bool retained) {
    ResultRow row(s, run.taken, QStringLiteral("coordination"), retained);
    row.Set(QStringLiteral("sorties"), QString::number(run.exits))
        .Set(QStringLiteral("temps_sortie_ms"), QString::number(run.exitTime));
    // The duration is optional here. Dividing by 1000.0 keeps the fraction: 1500 ms is written
    // 1,50 in the French form.
    if (run.durationMs) {
      row.Set(QStringLiteral("duree_s"), Number(*run.durationMs / 1000.0, 2, d));
    }
    if (retained) {
      Verdict(row, content.tests[kVoitureSection]);
    }
    out += row.Bytes(d);
  });
  ForRuns(s.lahy, s.others.lahy, which, range, [&](const LahyRun& run, bool retained) {
    ResultRow row(s, run.taken, QStringLiteral("lahy"), retained);
    // A run that did not complete leaves these four columns empty, even if the record holds
    // figures.
    if (run.taken.completed) {
      row.Set(QStringLiteral("erreurs"), QString::number(run.errors))
          .Set(QStringLiteral("temps_total"), Number(run.totalTime, 2, d))
          .Set(QStringLiteral("temps_erreur"), Number(run.errorTime, 2, d))
          .Set(QStringLiteral("temps_moyen_erreur"), Number(run.meanErrorTime, 2, d));
    }
    if (retained) {
      Verdict(row, content.tests[kLahySection]);
    }
    out += row.Bytes(d);
  });
  return out;
}

// The order of the tests matters: a step that was not received says so whatever its other flags,
// and a wrong key takes precedence over a miss. A step with no flag set counts as right.
QString Answer(const ChronoscopeStep& step) {
  if (step.notReceived) {
    return QStringLiteral("non reçu");
  }
  return step.wrongKey ? QStringLiteral("mauvaise touche")
         : step.missed ? QStringLiteral("omission")
                       : QStringLiteral("juste");
}

// Chronoscope steps and coordination seconds share one table of fifteen columns, each kind leaving
// the other's columns empty. The other two tests add no rows here.
QByteArray StepRows(const SessionData& s, const DateRange& range, Runs which, CsvDialect d) {
  QByteArray out;
  const QString session = QString::number(s.id);
  const QString file = s.candidate.fileNumber;
  const auto number = [](const TakenOn& taken) {
    return taken.number > 0 ? QString::number(taken.number) : QString();
  };
  ForRuns(s.chronoscope, s.others.chronoscope, which, range, [&](const ChronoscopeRun& run, bool) {
    const TimingNote timing = CheckOnsets(run.progress);
    for (const ChronoscopeStep& step : run.steps) {
      QString offset;
      // Looks for the interval that ends on this step. A step that no interval leads to keeps an
      // empty offset.
      for (const OnsetInterval& i : timing.intervals) {
        if (i.toStep == step.step) {
          offset = Number(i.offsetMs(), 1, d);
        }
      }
      // These fields are positional and must follow StepColumns. The five empty strings at the end
      // stand for the coordination columns.
      out += CsvRow({session, file, QStringLiteral("chronoscope"), number(run.taken),
                     Iso(run.taken.at), QString::number(step.step), step.stimulus,
                     step.reactionMs ? Number(*step.reactionMs, 2, d) : QString(), Answer(step),
                     offset, QString(), QString(), QString(), QString(), QString()},
                    d);
    }
  });
  ForRuns(s.voiture, s.others.voiture, which, range, [&](const VoitureRun& run, bool) {
    for (const VoitureSecond& second : run.seconds) {
      // The time off the road is the mean per exit times the number of exits: a mean of 350 over
      // 10 exits gives 3500,00. The factor is at least 1, so a second that counts no exit keeps
      // its mean instead of dropping to zero.
      out += CsvRow(
          {session, file, QStringLiteral("coordination"), number(run.taken), Iso(run.taken.at),
           QString(), QString(), QString(), QString(), QString(), QString::number(second.second),
           Number(second.meanCar1 * std::max(second.exitsCar1, 1), 2, d),
           Number(second.meanCar2 * std::max(second.exitsCar2, 1), 2, d),
           QString::number(second.exitsCar1), QString::number(second.exitsCar2)},
          d);
    }
  });
  return out;
}

}  // namespace

// The 'f' format never yields an exponent or a thousands separator, so at most one point has to be
// replaced: 12.5 with two decimals is 12.50, then 12,50 in French.
QString CsvNumber(double value, int decimals, CsvDialect dialect) {
  QString text = QString::number(value, 'f', decimals);  // C locale: a point
  if (dialect == CsvDialect::kFrench) {
    text.replace(QLatin1Char('.'), QLatin1Char(','));
  }
  return text;
}

QByteArray CsvField(const QString& text, CsvDialect dialect) {
  QString value = text;
  bool number = false;
  // A number such as -8.0 (or -8,0) is never taken for a formula.
  QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
  // The apostrophe goes in before the quoting below, so it ends up inside the quotes. A phone
  // number such as +33 4 72 does not parse as a number and gets one, while -8,5 does parse and is
  // left alone.
  if (!number && !value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front())) {
    value.prepend(QLatin1Char('\''));
  }
  // A semicolon is quoted in both forms, a comma where it separates: a
  // decimal comma stays a bare number.
  const bool quote = value.contains(QLatin1Char(';')) ||
                     (dialect == CsvDialect::kPoint && value.contains(QLatin1Char(','))) ||
                     value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\n')) ||
                     value.contains(QLatin1Char('\r'));
  // Inner quotes are doubled before the outer pair is added; the other way round, the outer pair
  // would be doubled too.
  if (quote) {
    value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    value = QLatin1Char('"') + value + QLatin1Char('"');
  }
  return value.toUtf8();
}

// Separators go between the fields only, so empty fields at the end still count and each row keeps
// the width of its list.
QByteArray CsvRow(const QStringList& fields, CsvDialect dialect) {
  QByteArray row;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      row += dialect == CsvDialect::kFrench ? ';' : ',';
    }
    row += CsvField(fields[i], dialect);
  }
  return row + "\r\n";
}

// Belongs once at the head of a file, before the header row; anywhere else it would become part of
// a cell.
QByteArray CsvStart() { return QByteArray("\xEF\xBB\xBF"); }

// The first fifteen names match by position what the ResultRow constructor writes, so a change
// there needs the same change in the constructor. The later ones are looked up by name and may
// move freely among themselves.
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
          QStringLiteral("passage"),
          QStringLiteral("retenu"),
          QStringLiteral("etat"),
          QStringLiteral("validite"),
          QStringLiteral("depart"),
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

// StepRows fills these purely by position, in two places, one for each kind of row. A column added
// here needs a field in both.
QStringList StepColumns() {
  return {QStringLiteral("seance"),
          QStringLiteral("dossier"),
          QStringLiteral("test"),
          QStringLiteral("passage"),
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

// Compares local calendar days: 23:30 UTC on the 24th counts as the 25th where the local time is
// an hour ahead. Without bounds, every time is accepted.
bool DateRange::Holds(const QDateTime& at) const {
  const QDate day = at.toLocalTime().date();
  return (!from || day >= *from) && (!to || day <= *to);
}

// Both tables have their header even when no session or run falls within the range. Only the
// retained runs are written.
CsvExport ExportSessions(const std::vector<SessionData>& sessions, const DateRange& range,
                         CsvDialect dialect) {
  CsvExport out;
  out.results = CsvStart() + CsvRow(ResultColumns(), dialect);
  out.steps = CsvStart() + CsvRow(StepColumns(), dialect);
  for (const SessionData& s : sessions) {
    out.results += ResultRows(s, range, Runs::kRetained, dialect);
    out.steps += StepRows(s, range, Runs::kRetained, dialect);
  }
  return out;
}

// Works in the French form throughout, through the default argument of CsvRow and explicitly for
// the two row builders. Files are returned in memory and nothing is written here.
std::vector<CsvFile> ExportCandidate(const CandidateInfo& candidate,
                                     const std::vector<SessionData>& sessions,
                                     const std::vector<console::StoredReport>& reports) {
  QByteArray identity = CsvStart();
  identity += CsvRow({QStringLiteral("dossier"), QStringLiteral("nom"), QStringLiteral("prenom"),
                      QStringLiteral("date_naissance"), QStringLiteral("categories")});
  identity += CsvRow(CandidateFields(candidate));

  QByteArray list = CsvStart();
  list += CsvRow({QStringLiteral("seance"), QStringLiteral("ouverte_le"),
                  QStringLiteral("close_le"), QStringLiteral("poste"),
                  QStringLiteral("examinateur"), QStringLiteral("observations")});
  QByteArray additions = CsvStart();
  additions += CsvRow(
      {QStringLiteral("seance"), QStringLiteral("ajoutee_le"), QStringLiteral("observation")});
  QByteArray results = CsvStart() + CsvRow(ResultColumns());
  QByteArray steps = CsvStart() + CsvRow(StepColumns());
  for (const SessionData& s : sessions) {
    list += CsvRow({QString::number(s.id), Iso(s.openedAt), Iso(s.closedAt), s.station, s.examiner,
                    s.remarks});
    // The additions have a table of their own, linked by session number, since a session may have
    // none or several.
    for (const RemarkAddition& addition : s.remarkAdditions) {
      additions += CsvRow({QString::number(s.id), Iso(addition.at), addition.text});
    }
    // The empty range sets no bound, and kAll brings in the runs that the ordinary export leaves
    // out.
    results += ResultRows(s, {}, Runs::kAll, CsvDialect::kFrench);
    steps += StepRows(s, {}, Runs::kAll, CsvDialect::kFrench);
  }
  std::vector<CsvFile> files{{kCandidateFile, identity},
                             {kSessionsFile, list},
                             {kRemarkAdditionsFile, additions},
                             {kResultsFile, results},
                             {kStepsFile, steps}};
  // The reports kept at each close, as they were given, and their digests.
  QByteArray kept = CsvStart();
  kept += CsvRow({QStringLiteral("seance"), QStringLiteral("etabli_le"), QStringLiteral("remis_le"),
                  QStringLiteral("empreinte_sha256"), QStringLiteral("fichier")});
  for (const console::StoredReport& report : reports) {
    // The name is made from the session number alone, so the list should hold one report per
    // session. The same name goes into the table, which ties each digest to its PDF.
    const QString name = QStringLiteral("rapport-seance-%1.pdf").arg(report.sessionId);
    kept += CsvRow({QString::number(report.sessionId), Iso(report.madeAt), Iso(report.issuedAt),
                    report.digest, name});
    files.push_back({name, report.pdf});
  }
  files.push_back({kStoredReportsFile, kept});
  return files;
}

bool WriteCandidateExport(const QString& folder, const CandidateInfo& candidate,
                          const std::vector<SessionData>& sessions,
                          const std::vector<console::StoredReport>& reports, QString* error) {
  if (!MakePrivateFolder(folder, error)) {
    return false;
  }
  const QDir dir(folder);
  // Stops at the first file that fails; those already written stay in the folder.
  for (const CsvFile& file : ExportCandidate(candidate, sessions, reports)) {
    if (!WritePrivateFile(dir.filePath(file.name), file.bytes, error)) {
      return false;
    }
  }
  return true;
}

namespace {

// A destination that is a symbolic link is refused rather than followed: the
// save would otherwise replace whatever file the link names (any file, for
// an administrator). A FIFO or a device is refused as well.
bool CheckDestination(const QString& path, QString* error) {
  // isSymLink looks at the link itself, so a link whose target does not exist is refused as well.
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
  // QSaveFile writes to a temporary file and puts it in place of the destination only on commit,
  // so until then the old content stays untouched.
  QSaveFile file(path);
  // The temporary file is made private before anything is written to it.
  const bool opened = file.open(QIODevice::WriteOnly) &&
                      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // The conditions run in this order: nothing is written unless the file is open and private, and
  // the commit comes last. The error check catches a failed write that the callback did not
  // report.
  if (!opened || !write(file) || file.error() != QFileDevice::NoError || !file.commit()) {
    *error = QStringLiteral("Impossible d’écrire %1 : %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString());
    file.cancelWriting();
    return false;
  }
  return true;
}

bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* error) {
  // A short write counts as a failure, which keeps a truncated file from being committed.
  return WritePrivateFile(
      path, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); }, error);
}

bool MakePrivateFolder(const QString& folder, QString* error) {
  // Must be read before mkpath, which also succeeds on an existing folder; afterwards the two
  // cases could not be told apart. An existing folder keeps the permissions it has.
  const bool existed = QFileInfo(folder).isDir();
  if (!QDir().mkpath(folder)) {
    *error =
        QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(folder));
    return false;
  }
  // A folder made here holds candidates' records: its owner's alone.
  if (!existed) {
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return true;
}

bool WriteCsvExport(const QString& folder, const std::vector<SessionData>& sessions,
                    const DateRange& range, CsvDialect dialect, QString* error) {
  if (!MakePrivateFolder(folder, error)) {
    return false;
  }
  const CsvExport files = ExportSessions(sessions, range, dialect);
  const QDir dir(folder);
  // Both destinations are judged before either is written.
  if (!CheckDestination(dir.filePath(kResultsFile), error) ||
      !CheckDestination(dir.filePath(kStepsFile), error)) {
    return false;
  }
  // The steps are written only once the results are saved.
  return WritePrivateFile(dir.filePath(kResultsFile), files.results, error) &&
         WritePrivateFile(dir.filePath(kStepsFile), files.steps, error);
}

}  // namespace condora::report
