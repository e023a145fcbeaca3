// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/CandidateFile.h"

#include <QDir>
#include <QLocale>

#include "console/norms/NormsNotes.h"
#include "console/report/Csv.h"
#include "console/report/JournalExport.h"
#include "console/report/ReportPrinter.h"
#include "console/report/SessionSource.h"

namespace condora::report {

// Writes one candidate's whole file into a folder, in two steps that pass a `CandidateFile`
// between them. The first step does all the reading of the records, adds the export to the
// journal, then writes the CSV files; the second draws the PDF reports still lacking and writes
// the French read-me, without touching the records. The sessions, the indexes of those to draw and
// the paths written so far travel in the struct, so the second step needs the result of a
// successful first one. Either step stops at its first failure and returns nothing, with the
// reason in `error`.
QString ReportFileName(qint64 sessionId) {
  return QStringLiteral("rapport-seance-%1.pdf").arg(sessionId);
}

QString CandidateFileReadMe(const QString& candidateName, const QDateTime& madeAt,
                            const QStringList& reports) {
  const QLocale french(QLocale::French, QLocale::France);
  // Both values go into one `arg` call, which replaces the markers in a single pass: a name that
  // itself contains "%2" stays as it is. The date is in the machine's local time, unlike those of
  // the CSV files: 13:05 UTC reads 15h05 where clocks are two hours ahead.
  QString text =
      QStringLiteral(
          "Dossier de %1, tel que le centre le garde le %2.\r\n"
          "\r\n"
          "Chaque fichier CSV s’ouvre dans un tableur ; les dates sont en temps "
          "universel (UTC).\r\n"
          "\r\n")
          .arg(candidateName,
               french.toString(madeAt.toLocalTime(), QStringLiteral("d MMMM yyyy 'à' HH'h'mm")));
  const auto line = [&text](const QString& file, const QString& what) {
    text += QStringLiteral("%1 : %2\r\n").arg(file, what);
  };
  line(kCandidateFile, QStringLiteral("votre identité telle qu’inscrite (nom, prénom, date de "
                                      "naissance, numéro de dossier, permis visés)."));
  line(kSessionsFile, QStringLiteral("chaque séance : son ouverture, sa clôture, le poste, "
                                     "l’examinateur et ses observations."));
  line(kRemarkAdditionsFile,
       QStringLiteral("les observations ajoutées après la clôture d’une séance, datées."));
  line(kResultsFile, QStringLiteral("chaque passage de chaque test, avec ses résultats et son "
                                    "état (le passage retenu est marqué)."));
  line(kStepsFile, QStringLiteral("le détail des passages : chaque stimulus du chronoscope et "
                                  "chaque seconde de la coordination."));
  line(kJournalFile, QStringLiteral("ce qui a été fait de votre dossier, quand et par qui "
                                    "(ouvertures, impressions, exports, modifications)."));
  for (const QString& report : reports) {
    line(report, QStringLiteral("le compte rendu de la séance : celui gardé à sa clôture, ou "
                                "celui d’aujourd’hui pour une séance encore ouverte."));
  }
  if (!reports.isEmpty()) {
    line(kStoredReportsFile, QStringLiteral("les comptes rendus gardés à la clôture de chaque "
                                            "séance et leur empreinte, qui montre qu’ils n’ont "
                                            "pas changé depuis."));
  }
  line(kReadMeFile, QStringLiteral("ce texte."));
  return text;
}

std::optional<CandidateFile> StartCandidateFile(console::Records& records, qint64 candidateId,
                                                const QString& folder, QString* error) {
  const std::optional<console::Candidate> candidate = records.FindCandidate(candidateId);
  if (!candidate) {
    // An empty result means either that the candidate is gone or that the read failed; only the
    // pending read error tells them apart, and no error means gone.
    const QString failed = records.TakeReadError();
    *error =
        failed.isEmpty() ? QStringLiteral("Ce candidat n’est plus dans les dossiers.") : failed;
    return std::nullopt;
  }
  CandidateFile file;
  file.folder = folder;
  file.candidateName =
      QStringLiteral("%1 %2").arg(candidate->firstName, candidate->surname.toUpper());
  QString readError;
  // A candidate may have no session at all, so an empty list is no sign of failure; the message is
  // what decides.
  file.sessions = LoadCandidateSessions(records, candidateId, &readError);
  if (!readError.isEmpty()) {
    *error = readError + QStringLiteral(" : rien n’est exporté.");
    return std::nullopt;
  }
  std::vector<console::StoredReport> stored;
  for (size_t i = 0; i < file.sessions.size(); ++i) {
    SessionData& session = file.sessions[i];
    file.reports << ReportFileName(session.id);
    // A report kept at the close goes out as it was kept. For the others the notes are read now,
    // since the second step has no access to the records, and the session's index is noted; an
    // index stays right when the struct is moved or copied. With sessions 4, 7 and 9 and a report
    // kept for 7 alone, `reports` has three names and `drawn` holds 0 and 2.
    if (std::optional<console::StoredReport> kept = records.FindStoredReport(session.id)) {
      stored.push_back(std::move(*kept));
    } else {
      session.notes = console::NotesOfSession(records, session.id);
      file.drawn.push_back(i);
    }
  }
  // One check covers the reads of the whole loop. Without it, a failed look-up would pass for a
  // session with no report kept, and a new one would be drawn in its place.
  if (const QString failed = records.TakeReadError(); !failed.isEmpty()) {
    *error = failed + QStringLiteral(" : rien n’est exporté.");
    return std::nullopt;
  }
  // Said in the journal before anything leaves the records; the journal's
  // copy in the file then holds this row too.
  if (!records.RecordAction(
          console::MakeJournalEntry(console::JournalAction::kCandidateFileExported, candidateId, 0,
                                    QStringLiteral("%1 séance(s)").arg(file.sessions.size())),
          error)) {
    return std::nullopt;
  }
  console::JournalFilter own;
  own.candidateId = candidateId;
  const std::optional<std::vector<console::JournalRow>> journal = records.Journal(own, error);
  // The journal is tested first, so the folder is made only once every read has succeeded.
  if (!journal || !MakePrivateFolder(folder, error)) {
    return std::nullopt;
  }
  const QDir dir(folder);
  std::vector<CsvFile> files =
      ExportCandidate(MakeCandidateInfo(*candidate), file.sessions, stored);
  files.push_back({kJournalFile, JournalCsv(*journal)});
  for (const CsvFile& csv : files) {
    // The caller sees this list only when every write went well, as a failure returns nothing in
    // place of the struct.
    file.written << dir.filePath(csv.name);
    if (!WritePrivateFile(dir.filePath(csv.name), csv.bytes, error)) {
      return std::nullopt;
    }
  }
  return file;
}

// Takes the file by value, so that the centre's details are filled into its own sessions and the
// caller's copy, if it kept one, is unchanged. When every session had a report kept, the loop has
// nothing to do and only the read-me is written.
std::optional<QStringList> FinishCandidateFile(CandidateFile file, const CentreInfo& centre,
                                               QString* error) {
  const QDir dir(file.folder);
  for (const size_t i : file.drawn) {
    SessionData& session = file.sessions[i];
    UseCentreWhenNone(session, centre);
    const QString path = dir.filePath(ReportFileName(session.id));
    file.written << path;
    if (!WriteReportPdf(session, path, error)) {
      return std::nullopt;
    }
  }
  // The read-me comes last: a report that fails returns before this point, so the text is never
  // written beside a missing drawn report. It names the reports of all sessions, kept and drawn
  // alike.
  file.written << dir.filePath(kReadMeFile);
  if (!WritePrivateFile(
          dir.filePath(kReadMeFile),
          CandidateFileReadMe(file.candidateName, QDateTime::currentDateTimeUtc(), file.reports)
              .toUtf8(),
          error)) {
    return std::nullopt;
  }
  return file.written;
}

}  // namespace condora::report
