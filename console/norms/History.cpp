// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/norms/History.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <map>

namespace condora::console {

// Turns stored test runs into levels per test, and compares a candidate's session with the earlier
// ones. LevelsOf does the core work on one session's runs; LevelsOfSessions feeds it from a single
// query over many sessions, while CandidateHistory asks the records session by session and sorts
// the result by opening time. HistoryOf builds on CandidateHistory to find, for each test, today's
// result and the last comparable one, and LevelChange puts the difference into words.
SessionLevels LevelsOf(const Session& session, const std::vector<StoredRun>& runs) {
  SessionLevels out;
  out.session = session;
  CandidateResults results;
  bool vcmCompleted = false;
  for (const StoredRun& stored : runs) {  // in run order: the last completed wins
    const TestRun& run = stored.run;
    if (run.state != RunState::kComplete || !run.deposit) {
      continue;
    }
    // The test's enum value is the index here and in the levels, so a later completed run
    // overwrites an earlier one in the same slot.
    out.deposits[std::size_t(run.test)] = run.deposit;
    DepositInto(results, run.test, *run.deposit);
    vcmCompleted = vcmCompleted || run.test == TestId::kVcm;
  }
  const Interpretation interpretation = Interpret(results, vcmCompleted);
  for (TestId test : kAllTests) {
    const auto i = std::size_t(test);
    // A test without a deposit gets 0 whatever the interpretation holds, and LevelChange reads 0
    // as no level.
    out.levels[i] = out.deposits[i] ? interpretation.levels[i] : 0;
  }
  return out;
}

std::vector<SessionLevels> LevelsOfSessions(const Records& records,
                                            const std::vector<Session>& sessions) {
  std::map<qint64, std::vector<StoredRun>> runs;
  QStringList ids;
  for (const Session& s : sessions) {
    ids << QString::number(s.id);  // numbers only: nothing typed reaches the statement
    runs[s.id];
  }
  // Without sessions there is no list to put in the IN clause, and the result is simply empty.
  if (!ids.isEmpty()) {
    QSqlQuery q(QSqlDatabase::database(records.connectionName()));
    q.setForwardOnly(true);
    // The order by number is needed: LevelsOf keeps the last completed run it meets.
    if (q.exec(QStringLiteral("SELECT session_id, number, test, state, first_score, second_score "
                              "FROM test_run WHERE session_id IN (%1) ORDER BY session_id, number")
                   .arg(ids.join(u',')))) {
      while (q.next()) {
        StoredRun r;
        r.sessionId = q.value(0).toLongLong();
        r.number = q.value(1).toInt();
        r.run.test = TestFromKey(q.value(2).toByteArray()).value_or(TestId::kChronoscope);
        // A state that cannot be read counts as abandoned, so LevelsOf passes the run over.
        r.run.state = RunStateFromKey(q.value(3).toByteArray()).value_or(RunState::kAbandoned);
        // A null first score means no deposit; a null second score alone reads as 0.
        if (!q.value(4).isNull()) {
          r.run.deposit = Deposit{q.value(4).toInt(), q.value(5).toInt()};
        }
        runs[r.sessionId].push_back(r);
      }
    }
  }
  std::vector<SessionLevels> out;
  for (const Session& s : sessions) {
    // Results follow the caller's order of sessions, not the query's.
    out.push_back(LevelsOf(s, runs[s.id]));
  }
  return out;
}

// A higher level is better: 2 then 3 is progress, 3 then 2 a decline. Without a level on both
// sides the text is empty.
QString LevelChange(int before, int now) {
  if (before <= 0 || now <= 0) {
    return {};
  }
  if (now > before) {
    return QStringLiteral("en progrès");
  }
  return now == before ? QStringLiteral("stable") : QStringLiteral("en recul");
}

std::vector<SessionLevels> CandidateHistory(const Records& records, qint64 candidateId) {
  std::vector<Session> sessions = records.SessionsOfCandidate(candidateId);
  std::sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) {
    // The id settles equal opening times, so the order is the same on each call.
    return a.openedAt != b.openedAt ? a.openedAt < b.openedAt : a.id < b.id;
  });
  std::vector<SessionLevels> out;
  for (const Session& s : sessions) {
    out.push_back(LevelsOf(s, records.RunsOfSession(s.id)));
  }
  return out;
}

std::array<TestHistory, 4> HistoryOf(const Records& records, const Session& session) {
  std::array<TestHistory, 4> out;
  const std::vector<SessionLevels> all = CandidateHistory(records, session.candidateId);
  const auto self = std::find_if(
      all.begin(), all.end(), [&](const SessionLevels& s) { return s.session.id == session.id; });
  for (TestId test : kAllTests) {
    const auto i = std::size_t(test);
    TestHistory& h = out[i];
    h.test = test;
    if (self != all.end()) {
      h.today = self->deposits[i];
      h.todayLevel = self->levels[i];
    }
    // The latest earlier closed session that completed the test.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      const Session& s = it->session;
      // The same order as the sort in CandidateHistory. With sessions in January, March and May,
      // the view of March skips May and can only reach January.
      const bool earlier =
          s.openedAt < session.openedAt || (s.openedAt == session.openedAt && s.id < session.id);
      // Sought test by test, so two tests may be compared with different sessions; one that lacks
      // this test is passed over for an older one.
      if (s.id != session.id && earlier && !s.open() && it->deposits[i]) {
        h.previous = s;
        h.before = it->deposits[i];
        h.beforeLevel = it->levels[i];
        break;
      }
    }
    if (h.previous && h.today) {
      h.change = LevelChange(h.beforeLevel, h.todayLevel);
    }
  }
  return out;
}

}  // namespace condora::console
