// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/SessionSource.h"

#include <algorithm>
#include <map>

#include "console/MessageBounds.h"
#include "console/Wording.h"
#include "console/norms/Validity.h"
#include "link/MessageReader.h"
#include "tests/chronoscope/Programme.h"

namespace condora::report {

namespace {

// Turns the console's records of a session into the SessionData that the report and the exports
// use. Load reads the session, its candidate and its raw log, derives the runs afresh from that
// log and hands them to MakeSessionData, which keeps each test's latest complete run apart from
// the others and converts each run with the code for its test. The raw log is used a second time
// for what a run does not carry: the arrival of progress messages and proof of how a coordination
// run began. The public loaders wrap Load for one session, a range of dates or one candidate, and
// rely on its telling a failed read from a missing session.
QDateTime FromMs(std::int64_t ms) {
  // Zero or less stands for a moment that was not recorded and gives a null date, not the first of
  // January 1970.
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
    // Bytes the console sent are no part of a station's stream and would break up its messages.
    if (entry.direction != console::RawEntry::Direction::kReceived) {
      continue;
    }
    // Made at the station's first entry and kept for the whole log, so a message cut across two
    // reads is completed by the second.
    MessageReader& reader = readers[entry.stationName];
    reader.Feed(entry.bytes, std::chrono::milliseconds(entry.atMs));
    for (const LinkMessage& message : reader.Take()) {
      // Only the progress the derivation accepts: a step no programme has
      // would otherwise be timed against one.
      if (const std::optional<console::ChronoProgress> p = console::PlausibleProgress(message)) {
        // From nanoseconds to microseconds, the unit in which Chronoscope compares arrivals with
        // the run's start and end.
        out.emplace_back(message.arrivalNs / 1000, p->step);
      }
    }
  }
  return out;
}

// Fills what the runs of the four tests have in common. `retained` says whether this run is the
// one that counts for its test, and changes only the wording of its state.
TakenOn Taken(const console::StoredRun& stored, const console::Session& session, bool retained) {
  const console::TestRun& run = stored.run;
  TakenOn taken;
  // Dates the run by the best moment known: its end, else its last message, else its start. A run
  // with finishedMs 0 and lastMessageMs 90000 is dated by the 90000.
  taken.at = FromMs(run.finishedMs > 0      ? run.finishedMs
                    : run.lastMessageMs > 0 ? run.lastMessageMs
                                            : run.startedMs);
  taken.startedAt = FromMs(run.startedMs);
  for (const console::ValidityFlag flag : console::CheckValidity(run)) {
    taken.flags << console::ValidityFlagText(flag);
  }
  taken.station = session.stationName;
  taken.cautions = run.differences;
  taken.number = stored.number;
  taken.state = console::RunStateText(run.state, retained);
  taken.completed = run.state == console::RunState::kComplete;
  taken.start = run.start;
  return taken;
}

// Builds one row per step up to the last step the run covered, and picks the run's own messages
// out of the whole session's progress.
ChronoscopeRun Chronoscope(const console::StoredRun& stored, const console::Session& session,
                           bool retained,
                           const std::vector<std::pair<std::int64_t, int>>& progress) {
  const console::TestRun& run = stored.run;
  ChronoscopeRun out;
  out.taken = Taken(stored, session, retained);
  const console::ChronoscopeFigures& f = run.chronoscope;
  // A deposited result takes precedence over the figures worked out from the steps, for the mean
  // and the errors alike. The cast drops any fraction: a computed mean of 412.9 gives 412.
  out.mean = run.deposit ? run.deposit->first : static_cast<int>(f.mean);
  out.errors = run.deposit ? run.deposit->second : f.total;
  out.additions = f.additions;
  out.missed = f.missed;
  out.deviation = f.deviation;
  const auto& lines = Programme::BuiltInLines();
  // Steps count from 1 and the programme's lines from 0. A number outside the programme gives an
  // empty stimulus instead of reading past the list.
  const auto stimulus = [&](int number) {
    return number >= 1 && number <= static_cast<int>(lines.size())
               ? ParseProgrammeLine(lines[static_cast<std::size_t>(number - 1)]).stimulus
               : QString();
  };
  // A gap in the step numbers is a step whose statistics never came: it is
  // listed as such, up to the last step the run covered (every step of the
  // programme once the run is complete).
  const int lastStep = run.state == console::RunState::kComplete
                           ? std::max({f.stepCount, static_cast<int>(lines.size()),
                                       f.steps.empty() ? 0 : f.steps.back().number})
                           : (f.steps.empty() ? 0 : f.steps.back().number);
  // Indexed by step number less one, with a null pointer where nothing came. An unfinished run
  // with steps 1, 2 and 4 has lastStep 4: step 3 is listed as not received and nothing is said of
  // step 5. Were the run complete, the list would go on at least to the programme's last line.
  const std::vector<const console::ChronoscopeStep*> received = console::StepsByNumber(f, lastStep);
  for (int number = 1; number <= lastStep; ++number) {
    ChronoscopeStep s;
    s.step = number;
    s.stimulus = stimulus(number);
    // For a step that did not come, the outcome and the reaction time keep their defaults;
    // notReceived is what tells it from a correct answer.
    if (const console::ChronoscopeStep* got = received[static_cast<std::size_t>(number - 1)]) {
      s.wrongKey = got->outcome == console::StepOutcome::kWrongKey;
      s.missed = got->outcome == console::StepOutcome::kMissed;
      s.reactionMs = got->reactionMs;
    } else {
      s.notReceived = true;
    }
    out.steps.push_back(s);
  }
  // The run's own progress messages: from its start to its end.
  const std::int64_t fromUs = run.startedMs * 1000;
  // An unfinished run ends at its last message. Times go from milliseconds to microseconds, so a
  // run finished at 5000 ms ends at 5000000 µs.
  const std::int64_t toUs = (run.finishedMs > 0 ? run.finishedMs : run.lastMessageMs) * 1000;
  for (const auto& [arrivalUs, step] : progress) {
    // Time alone assigns a message to a run, both bounds included, so that the progress of another
    // attempt in the same session stays out.
    if (arrivalUs >= fromUs && arrivalUs <= toUs) {
      out.progress.push_back({step, arrivalUs});
    }
  }
  return out;
}

// Takes the result from the deposit or, failing that, from the last report of the series; with
// neither, the exits and their time keep their defaults.
VoitureRun Voiture(const console::StoredRun& stored, const console::Session& session, bool retained,
                   const std::vector<console::RawEntry>& rawLog) {
  const console::TestRun& run = stored.run;
  VoitureRun v;
  v.taken = Taken(stored, session, retained);
  if (run.deposit) {
    v.exits = run.deposit->first;
    v.exitTime = run.deposit->second;
  } else if (!run.coordination.series.empty()) {
    const console::CoordinationReport& last = run.coordination.series.back();
    v.exits = last.exitsBoth;
    // The cast drops the fraction, as for the chronoscope's mean.
    v.exitTime = static_cast<int>(last.meanBoth);
  }
  // The second-by-second series is copied whether or not a deposit gave the result.
  for (const console::CoordinationReport& r : run.coordination.series) {
    v.seconds.push_back(
        {r.second, r.meanCar1, r.meanCar2, r.meanBoth, r.exitsCar1, r.exitsCar2, r.exitsBoth});
  }
  // The run's length as the console saw it: from the "govoiture" that began
  // it (sent at the run's start) to the "vtrfin" that ended it.
  if (run.state == console::RunState::kComplete && run.finishedMs > run.startedMs) {
    // Without a sent "govoiture" at exactly the run's start, durationMs keeps its default, since
    // the start is then not known to be the command. With one, a run from 10000 to 130000 ms lasts
    // 120000 ms. The trim removes the line ending sent with the command.
    for (const console::RawEntry& entry : rawLog) {
      if (entry.direction == console::RawEntry::Direction::kSent && entry.atMs == run.startedMs &&
          entry.bytes.trimmed() == "govoiture") {
        v.durationMs = static_cast<double>(run.finishedMs - run.startedMs);
        break;
      }
    }
  }
  return v;
}

}  // namespace

void UseCentreWhenNone(SessionData& session, const CentreInfo& current) {
  // A name made only of spaces counts as none. The centre is replaced whole, so one centre's name
  // is not printed with another's address, and it is left alone when the settings have no name to
  // offer.
  if (session.centre.name.trimmed().isEmpty() && !current.name.trimmed().isEmpty()) {
    session.centre = current;
  }
}

CandidateInfo MakeCandidateInfo(const console::Candidate& c) {
  CandidateInfo info;
  info.surname = c.surname;
  info.firstName = c.firstName;
  info.birthDate = c.birthDate;
  info.fileNumber = c.fileNumber;
  // Each flag is set unless the categories are exclusively the other kind, so a candidate for both
  // gets both.
  info.lightVehicles = c.categories != console::Categories::kHeavy;
  info.heavyVehicles = c.categories != console::Categories::kLight;
  return info;
}

// Works in two passes over the runs: the first finds which run counts for each test, the second
// converts them, since a run cannot be placed before the later ones are known.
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
  s.closedAt = session.closedAt;
  s.remarks = session.remarks;

  // Each test's latest complete run counts, as on the station; the others
  // are listed beside it.
  std::vector<console::StoredRun> ordered = runs;
  // In order of number, a later complete run overwrites an earlier one in the map below.
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.number < b.number; });
  std::map<console::TestId, int> retained;  // test → run number
  // With chronoscope runs 1 and 3 complete and 5 broken off, run 3 is retained, and 1 and 5 go
  // among the others.
  for (const console::StoredRun& stored : ordered) {
    if (stored.run.state == console::RunState::kComplete) {
      retained[stored.run.test] = stored.number;
    }
  }
  const auto progress = ProgressMessages(rawLog);
  for (const console::StoredRun& stored : ordered) {
    const console::TestRun& run = stored.run;
    const auto found = retained.find(run.test);
    // A test with no complete run has no entry in the map, so its runs are all listed among the
    // others.
    const bool isRetained = found != retained.end() && found->second == stored.number;
    // Deposits are collected from each complete run that has one, retained or not, in order of run
    // number.
    if (run.state == console::RunState::kComplete && run.deposit) {
      // Indexed by the numeric value of TestId, so the entries must follow the order of that enum;
      // adding or moving a test there means changing this table too.
      static constexpr Deposit::Test kTests[] = {Deposit::kChronoscope, Deposit::kVcm,
                                                 Deposit::kVoiture, Deposit::kLahy};
      s.deposits.push_back(
          {kTests[static_cast<int>(run.test)], run.deposit->first, run.deposit->second});
    }
    switch (run.test) {
      case console::TestId::kChronoscope: {
        ChronoscopeRun c = Chronoscope(stored, session, isRetained, progress);
        if (isRetained) {
          s.chronoscope = std::move(c);
        } else {
          s.others.chronoscope.push_back(std::move(c));
        }
        break;
      }
      case console::TestId::kVcm: {
        // Without a deposit, omissions count as errors: 3 errors and 2 omissions give 5. The
        // omissions themselves come from the run in both cases.
        const VcmRun v{Taken(stored, session, isRetained),
                       run.deposit ? run.deposit->first : run.vcm.errors + run.vcm.omissions,
                       run.vcm.omissions, run.vcm.seconds};
        if (isRetained) {
          s.vcm = v;
        } else {
          s.others.vcm.push_back(v);
        }
        break;
      }
      case console::TestId::kCoordination: {
        VoitureRun v = Voiture(stored, session, isRetained, rawLog);
        if (isRetained) {
          s.voiture = std::move(v);
        } else {
          s.others.voiture.push_back(std::move(v));
        }
        break;
      }
      case console::TestId::kLahy: {
        // These figures come from the run even when it has a deposit, which is listed separately
        // in s.deposits.
        const LahyRun l{Taken(stored, session, isRetained), run.lahy.errors, run.lahy.errorTime,
                        run.lahy.meanErrorTime, run.lahy.totalTime};
        if (isRetained) {
          s.lahy = l;
        } else {
          s.others.lahy.push_back(l);
        }
        break;
      }
    }
  }
  return s;
}

namespace {

// The session's runs as a rebuild from its raw log gives them: what the
// report, the exports and the finished-session window show is the same,
// whatever derived rows another console or an older version stored.
std::vector<console::StoredRun> RunsFromRawLog(const console::Records& records,
                                               const console::Session& session,
                                               const std::vector<console::RawEntry>& rawLog) {
  std::vector<console::StoredRun> runs;
  const console::SessionDerivation derivation = console::DeriveSession(records, session, rawLog);
  for (const console::TestRun& run : derivation.runs()) {
    console::StoredRun stored;
    stored.sessionId = session.id;
    // Counts from 1 in the order of the derivation. MakeSessionData takes the highest number as
    // the latest run, so the order must be kept.
    stored.number = static_cast<int>(runs.size()) + 1;
    stored.run = run;
    runs.push_back(std::move(stored));
  }
  return runs;
}

// LoadSession, telling a failed read (`unreadable`) from a missing session.
std::optional<SessionData> Load(const console::Records& records, qint64 sessionId, QString* error,
                                bool* unreadable) {
  // Drops an error left by some earlier read, which would otherwise be blamed on this session.
  records.TakeReadError();
  // Takes the error of the read just made, so it has to be called straight after that read and
  // before its result is used. When the read went well it empties *error.
  const auto failed = [&] {
    *error = records.TakeReadError();
    *unreadable = !error->isEmpty();
    return *unreadable;
  };
  const std::optional<console::Session> session = records.FindSession(sessionId);
  if (failed()) {
    return std::nullopt;
  }
  // Here the read succeeded and found nothing: *error gets a reason but *unreadable stays false,
  // which lets the loaders of several sessions skip this one and go on.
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
  // The same log serves twice, once to derive the runs and once for the times they do not carry.
  SessionData data =
      MakeSessionData(*session, *candidate, RunsFromRawLog(records, *session, rawLog), rawLog);
  for (const console::RemarkAdded& added : records.RemarksAdded(sessionId)) {
    data.remarkAdditions.push_back({added.at, added.text});
  }
  return data;
}

}  // namespace

std::optional<SessionData> LoadSession(const console::Records& records, qint64 sessionId,
                                       QString* error) {
  // The caller gets the reason in `error` either way, so the distinction is not passed on. `error`
  // must not be null here, unlike in the two loaders below.
  bool unreadable = false;
  return Load(records, sessionId, error, &unreadable);
}

std::vector<SessionData> LoadSessions(const console::Records& records, const DateRange& range,
                                      QString* error) {
  // A result may come a day after its session opened (a session kept open
  // over midnight): sessions opened the day before the range are read too,
  // and the exports keep only the results inside it.
  std::optional<QDate> from = range.from;
  // A range from the 10th reads sessions opened from the 9th; with no lower bound there is nothing
  // to move. The upper bound is passed on as it is.
  if (from) {
    from = from->addDays(-1);
  }
  std::vector<SessionData> out;
  records.TakeReadError();
  const std::vector<console::Session> sessions = records.SessionsBetween(from, range.to);
  QString why = records.TakeReadError();
  // `why` doubles as the stop signal: the first failed read leaves its reason there and ends the
  // loop.
  for (std::size_t i = 0; i < sessions.size() && why.isEmpty(); ++i) {
    bool unreadable = false;
    // A session whose candidate was deleted meanwhile is simply not exported.
    if (std::optional<SessionData> data = Load(records, sessions[i].id, &why, &unreadable)) {
      out.push_back(std::move(*data));
    } else if (!unreadable) {
      // Load has put the missing session's reason in `why`; left there, it would end the loop and
      // fail the whole export.
      why.clear();
    }
  }
  // One failed read discards the sessions already loaded, so that a partial list is not taken for
  // the full one.
  if (!why.isEmpty()) {
    if (error != nullptr) {
      *error = why;
    }
    return {};
  }
  // The id settles ties, so sessions opened at the same instant come out in the same order each
  // time.
  std::sort(out.begin(), out.end(), [](const SessionData& a, const SessionData& b) {
    return a.openedAt < b.openedAt || (a.openedAt == b.openedAt && a.id < b.id);
  });
  return out;
}

// Follows the same course as LoadSessions, but asks for the candidate's sessions and has no range
// to widen.
std::vector<SessionData> LoadCandidateSessions(const console::Records& records, qint64 candidateId,
                                               QString* error) {
  records.TakeReadError();
  const std::vector<console::Session> sessions = records.SessionsOfCandidate(candidateId);
  QString why = records.TakeReadError();
  std::vector<SessionData> out;
  for (std::size_t i = 0; i < sessions.size() && why.isEmpty(); ++i) {
    bool unreadable = false;
    if (std::optional<SessionData> data = Load(records, sessions[i].id, &why, &unreadable)) {
      out.push_back(std::move(*data));
    } else if (!unreadable) {
      why.clear();  // deleted meanwhile
    }
  }
  if (!why.isEmpty()) {
    if (error != nullptr) {
      *error = why;
    }
    // If the third session cannot be read, the two before it are dropped as well; an empty list
    // with a reason is a failure, and one without is a candidate with no sessions.
    return {};
  }
  std::sort(out.begin(), out.end(),
            [](const SessionData& a, const SessionData& b) { return a.openedAt < b.openedAt; });
  return out;
}

}  // namespace condora::report
