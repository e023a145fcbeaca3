#include "console/report/SessionSource.h"

#include <algorithm>
#include <map>

#include "console/MessageBounds.h"
#include "link/MessageReader.h"
#include "tests/chronoscope/Programme.h"

namespace condora::report {

namespace {

QDateTime FromMs(std::int64_t ms) {
  return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime();
}

// The "chrononext" messages of the session's raw log, with the arrival of
// the read that completed each.
std::vector<std::pair<std::int64_t, int>> ProgressMessages(
    const std::vector<console::RawEntry>& rawLog) {
  std::vector<std::pair<std::int64_t, int>> out;  // (arrival in µs, step)
  // One reader per station: a message is never made of two stations' bytes.
  std::map<QString, MessageReader> readers;
  for (const console::RawEntry& entry : rawLog) {
    if (entry.direction != console::RawEntry::Direction::kReceived) {
      continue;
    }
    MessageReader& reader = readers[entry.stationName];
    reader.Feed(entry.bytes, entry.atMs * 1'000'000);
    for (const LinkMessage& message : reader.Take()) {
      // Only the progress the derivation accepts: a step no programme has
      // would otherwise be timed against one.
      if (const std::optional<console::ChronoProgress> p = console::PlausibleProgress(message)) {
        out.emplace_back(message.arrivalNs / 1000, p->step);
      }
    }
  }
  return out;
}

TakenOn Taken(const console::TestRun& run, const console::Session& session) {
  TakenOn taken;
  taken.at = FromMs(run.finishedMs > 0 ? run.finishedMs : run.lastMessageMs);
  taken.station = session.stationName;
  taken.cautions = run.differences;
  return taken;
}

ChronoscopeRun Chronoscope(const console::TestRun& run, const console::Session& session,
                           const std::vector<std::pair<std::int64_t, int>>& progress) {
  ChronoscopeRun out;
  out.taken = Taken(run, session);
  const console::ChronoscopeFigures& f = run.chronoscope;
  out.mean = run.deposit ? run.deposit->first : static_cast<int>(f.mean);
  out.errors = run.deposit ? run.deposit->second : f.total;
  out.additions = f.additions;
  out.missed = f.missed;
  out.deviation = f.deviation;
  const auto& lines = Programme::BuiltInLines();
  for (const console::ChronoscopeStep& step : f.steps) {
    ChronoscopeStep s;
    s.step = step.number;
    if (step.number >= 1 && step.number <= static_cast<int>(lines.size())) {
      s.stimulus = ParseProgrammeLine(lines[static_cast<std::size_t>(step.number - 1)]).stimulus;
    }
    s.wrongKey = step.outcome == console::StepOutcome::kWrongKey;
    s.missed = step.outcome == console::StepOutcome::kMissed;
    s.reactionMs = step.reactionMs;
    out.steps.push_back(s);
  }
  // The run's own progress messages: from its start to its end.
  const std::int64_t fromUs = run.startedMs * 1000;
  const std::int64_t toUs = (run.finishedMs > 0 ? run.finishedMs : run.lastMessageMs) * 1000;
  for (const auto& [arrivalUs, step] : progress) {
    if (arrivalUs >= fromUs && arrivalUs <= toUs) {
      out.progress.push_back({step, arrivalUs});
    }
  }
  return out;
}

}  // namespace

CandidateInfo MakeCandidateInfo(const console::Candidate& c) {
  CandidateInfo info;
  info.surname = c.surname;
  info.firstName = c.firstName;
  info.birthDate = c.birthDate;
  info.fileNumber = c.fileNumber;
  info.lightVehicles = c.categories != console::Categories::kHeavy;
  info.heavyVehicles = c.categories != console::Categories::kLight;
  return info;
}

SessionData MakeSessionData(const console::Session& session, const console::Candidate& candidate,
                            const std::vector<console::StoredRun>& runs,
                            const std::vector<console::RawEntry>& rawLog) {
  SessionData s;
  s.id = session.id;
  s.centre = {session.centreName, session.centreAddress};
  s.candidate = MakeCandidateInfo(candidate);
  s.examiner = session.examiner;
  s.station = session.stationName;
  s.openedAt = session.openedAt;
  s.remarks = session.remarks;

  // Each test's latest complete run counts, as on the station.
  std::vector<console::StoredRun> ordered = runs;
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.number < b.number; });
  const auto progress = ProgressMessages(rawLog);
  for (const console::StoredRun& stored : ordered) {
    const console::TestRun& run = stored.run;
    if (run.state != console::RunState::kComplete) {
      continue;
    }
    if (run.deposit) {
      static constexpr Deposit::Test kTests[] = {Deposit::kChronoscope, Deposit::kVcm,
                                                 Deposit::kVoiture, Deposit::kLahy};
      s.deposits.push_back(
          {kTests[static_cast<int>(run.test)], run.deposit->first, run.deposit->second});
    }
    switch (run.test) {
      case console::TestId::kChronoscope:
        s.chronoscope = Chronoscope(run, session, progress);
        break;
      case console::TestId::kVcm:
        s.vcm = VcmRun{Taken(run, session),
                       run.deposit ? run.deposit->first : run.vcm.errors + run.vcm.omissions,
                       run.vcm.omissions, run.vcm.seconds};
        break;
      case console::TestId::kCoordination: {
        VoitureRun v;
        v.taken = Taken(run, session);
        if (run.deposit) {
          v.exits = run.deposit->first;
          v.exitTime = run.deposit->second;
        }
        for (const console::CoordinationReport& r : run.coordination.series) {
          v.seconds.push_back({r.second, r.meanCar1, r.meanCar2, r.meanBoth, r.exitsCar1,
                               r.exitsCar2, r.exitsBoth});
        }
        s.voiture = v;
        break;
      }
      case console::TestId::kLahy:
        s.lahy = LahyRun{Taken(run, session), run.lahy.errors, run.lahy.errorTime,
                         run.lahy.meanErrorTime, run.lahy.totalTime};
        break;
    }
  }
  return s;
}

namespace {

// The session's runs as a rebuild from its raw log gives them: what the
// report, the exports and the finished-session window show is the same,
// whatever derived rows another console or an older version stored.
std::vector<console::StoredRun> RunsFromRawLog(qint64 sessionId,
                                               const std::vector<console::RawEntry>& rawLog) {
  std::vector<console::StoredRun> runs;
  const console::SessionDerivation derivation = console::DeriveFromRawLog(rawLog);
  for (const console::TestRun& run : derivation.runs()) {
    console::StoredRun stored;
    stored.sessionId = sessionId;
    stored.number = static_cast<int>(runs.size()) + 1;
    stored.run = run;
    runs.push_back(std::move(stored));
  }
  return runs;
}

// LoadSession, telling a failed read (`unreadable`) from a missing session.
std::optional<SessionData> Load(const console::Records& records, qint64 sessionId, QString* error,
                                bool* unreadable) {
  records.TakeReadError();
  const auto failed = [&] {
    *error = records.TakeReadError();
    *unreadable = !error->isEmpty();
    return *unreadable;
  };
  const std::optional<console::Session> session = records.FindSession(sessionId);
  if (failed()) {
    return std::nullopt;
  }
  if (!session) {
    *error = QStringLiteral("Aucune séance n° %1 dans les dossiers.").arg(sessionId);
    return std::nullopt;
  }
  const std::optional<console::Candidate> candidate = records.FindCandidate(session->candidateId);
  if (failed()) {
    return std::nullopt;
  }
  if (!candidate) {
    *error = QStringLiteral("La séance n° %1 n’a pas de candidat.").arg(sessionId);
    return std::nullopt;
  }
  const std::vector<console::RawEntry> rawLog = records.RawLogOfSession(sessionId);
  if (failed()) {
    return std::nullopt;
  }
  return MakeSessionData(*session, *candidate, RunsFromRawLog(sessionId, rawLog), rawLog);
}

}  // namespace

std::optional<SessionData> LoadSession(const console::Records& records, qint64 sessionId,
                                       QString* error) {
  bool unreadable = false;
  return Load(records, sessionId, error, &unreadable);
}

std::vector<SessionData> LoadSessions(const console::Records& records, const DateRange& range,
                                      QString* error) {
  // A result may come a day after its session opened (a session kept open
  // over midnight): sessions opened the day before the range are read too,
  // and the exports keep only the results inside it.
  std::optional<QDate> from = range.from;
  if (from) {
    from = from->addDays(-1);
  }
  std::vector<SessionData> out;
  records.TakeReadError();
  const std::vector<console::Session> sessions = records.SessionsBetween(from, range.to);
  QString why = records.TakeReadError();
  for (std::size_t i = 0; i < sessions.size() && why.isEmpty(); ++i) {
    bool unreadable = false;
    // A session whose candidate was deleted meanwhile is simply not exported.
    if (std::optional<SessionData> data = Load(records, sessions[i].id, &why, &unreadable)) {
      out.push_back(std::move(*data));
    } else if (!unreadable) {
      why.clear();
    }
  }
  if (!why.isEmpty()) {
    if (error != nullptr) {
      *error = why;
    }
    return {};
  }
  std::sort(out.begin(), out.end(), [](const SessionData& a, const SessionData& b) {
    return a.openedAt < b.openedAt || (a.openedAt == b.openedAt && a.id < b.id);
  });
  return out;
}

std::vector<SessionData> LoadCandidateSessions(const console::Records& records,
                                               qint64 candidateId) {
  std::vector<SessionData> out;
  for (const console::Session& session : records.SessionsOfCandidate(candidateId)) {
    QString error;
    if (std::optional<SessionData> data = LoadSession(records, session.id, &error)) {
      out.push_back(std::move(*data));
    }
  }
  std::sort(out.begin(), out.end(),
            [](const SessionData& a, const SessionData& b) { return a.openedAt < b.openedAt; });
  return out;
}

}  // namespace condora::report
