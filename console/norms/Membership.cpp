// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/norms/Membership.h"

#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "console/MessageBounds.h"
#include "console/SqlStatements.h"

namespace condora::console {

namespace {

struct ReasonName {
  LeftOutReason reason;
  const char* key;
  const char* one;
  const char* many;
};

// clang-format off
constexpr std::array<ReasonName, 4> kReasons{{
    {LeftOutReason::kScore, "valeur_hors_bornes",
     "passage aux valeurs qu’aucune station ne peut envoyer",
     "passages aux valeurs qu’aucune station ne peut envoyer"},
    {LeftOutReason::kSessionDate, "date_seance_illisible",
     "passage d’une séance à la date illisible",
     "passages de séances à la date illisible"},
    {LeftOutReason::kBirthDate, "date_naissance_illisible",
     "candidat à la date de naissance illisible",
     "candidats à la date de naissance illisible"},
    {LeftOutReason::kCategories, "categories_illisibles",
     "candidat aux catégories de permis illisibles",
     "candidats aux catégories de permis illisibles"},
}};
// clang-format on

const ReasonName& NameOf(LeftOutReason reason) {
  return *std::find_if(kReasons.begin(), kReasons.end(),
                       [reason](const ReasonName& n) { return n.reason == reason; });
}

// A whole number as the records hold it: SQLite keeps whatever was written
// in a column, so a text or a fraction in a count is seen for what it is.
std::optional<qint64> WholeNumber(const QVariant& value) {
  if (value.isNull()) {
    return std::nullopt;
  }
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
      return value.toLongLong();
    case QMetaType::ULongLong:
      if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
        return qint64(value.toULongLong());
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

QByteArray LeftOutReasonKey(LeftOutReason reason) { return NameOf(reason).key; }

std::optional<LeftOutReason> LeftOutReasonFromKey(const QByteArray& key) {
  for (const ReasonName& n : kReasons) {
    if (key == n.key) {
      return n.reason;
    }
  }
  return std::nullopt;
}

QString LeftOutReasonText(LeftOutReason reason, int count) {
  const ReasonName& n = NameOf(reason);
  return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(count > 1 ? n.many : n.one));
}

ScoreRange DepositRange(TestId test, bool first) {
  switch (test) {
    case TestId::kChronoscope:
      // The mean of the answers timed within the window, truncated; errors
      // are false keys and misses, each step at most one of them.
      return first ? ScoreRange{0, int(kReactionWindowMs)} : ScoreRange{0, kProgrammeSteps};
    case TestId::kVcm:
      // Errors plus omissions, the omissions being among the errors; the
      // test has no second figure.
      return first ? ScoreRange{0, 2 * kVcmMaxErrors} : ScoreRange{0, 0};
    case TestId::kCoordination:
      // Both cars' exits; the whole off-road time per exit, truncated.
      return first ? ScoreRange{0, 2 * kCoordinationMaxExits}
                   : ScoreRange{0, int(kCoordinationMaxMeanMs)};
    case TestId::kLahy:
      break;
  }
  // The total time, truncated; the errors.
  return first ? ScoreRange{0, int(kLahyMaxTime)} : ScoreRange{0, kLahyMaxErrors};
}

std::optional<int> StoredScore(const QVariant& value, TestId test, bool first) {
  const std::optional<qint64> v = WholeNumber(value);
  const ScoreRange range = DepositRange(test, first);
  if (!v || *v < range.low || *v > range.high) {
    return std::nullopt;
  }
  return int(*v);
}

std::optional<QDate> StoredDate(const QVariant& value) {
  if (value.isNull() || value.typeId() != QMetaType::QString) {
    return std::nullopt;
  }
  const QString text = value.toString();
  const QDate date = QDate::fromString(text, Qt::ISODate);
  // Read back as written: "1990-2-3" or "1990-02-03T00:00" is no date the
  // console writes.
  if (!date.isValid() || date.toString(Qt::ISODate) != text) {
    return std::nullopt;
  }
  return date;
}

std::optional<Categories> StoredCategories(const QVariant& value) {
  if (value.isNull() || value.typeId() != QMetaType::QString) {
    return std::nullopt;
  }
  return CategoriesFromKey(value.toString().toUtf8());
}

CandidateNorms JudgeCandidateNorms(const QVariant& birthDate, const QVariant& categories,
                                   std::vector<NormRunFacts> runs) {
  CandidateNorms out;
  const std::optional<QDate> birth = StoredDate(birthDate);
  const std::optional<Categories> licence = StoredCategories(categories);
  // Latest session first, as the reference groups take each candidate's
  // latest; within a session, its latest run first: the retained one.
  std::sort(runs.begin(), runs.end(), [](const NormRunFacts& a, const NormRunFacts& b) {
    if (a.openedMs != b.openedMs) return a.openedMs > b.openedMs;
    if (a.sessionId != b.sessionId) return a.sessionId > b.sessionId;
    return a.number > b.number;
  });
  for (TestId test : kAllTests) {
    const QByteArray key = TestKey(test);
    std::map<LeftOutReason, int> passed;
    qint64 session = -1;
    for (const NormRunFacts& run : runs) {
      if (run.test.toString().toLatin1() != key || run.sessionId == session) {
        continue;
      }
      session = run.sessionId;
      if (!run.validity.toString().isEmpty()) {
        continue;  // flagged: its session does not count
      }
      const std::optional<int> first = StoredScore(run.first, test, true);
      const std::optional<int> second = StoredScore(run.second, test, false);
      if (!first || !second) {
        ++passed[LeftOutReason::kScore];
        continue;
      }
      const std::optional<QDate> on = StoredDate(run.openedDate);
      if (!on) {
        ++passed[LeftOutReason::kSessionDate];
        continue;
      }
      // The run that counts: the candidate's own record decides the rest.
      if (!birth) {
        passed[LeftOutReason::kBirthDate] = 1;
      } else if (!licence) {
        passed[LeftOutReason::kCategories] = 1;
      } else if (const AgeBand band = AgeBandOf(*birth, *on); band != AgeBand::kNone) {
        out.members.push_back(
            NormMember{test, run.sessionId, LicenceGroupOf(*licence), band, *first, *second, *on});
      }
      break;
    }
    for (const auto& [reason, count] : passed) {
      out.leftOut.push_back(NormLeftOut{test, reason, count});
    }
  }
  return out;
}

namespace {

const QString kMemberColumns = QStringLiteral(
    "INSERT INTO norm_member (candidate_id, test, session_id, licence, band, first_score, "
    "second_score, opened_date) VALUES ");
const QString kLeftOutColumns =
    QStringLiteral("INSERT INTO norm_left_out (candidate_id, test, reason, runs) VALUES ");

bool IsSqlite(const QSqlDatabase& db) { return db.driverName() == QStringLiteral("QSQLITE"); }

// Adds `rows` (each of `columns` values) with statements of many rows each:
// a centre's whole table is written in seconds, not row by row. A server
// is spared round trips with large ones; SQLite, which has none, takes
// small ones (its driver looks each bound value's name up among all of a
// statement's, so that a statement of many values costs their square).
bool InsertRows(QSqlDatabase& db, const QString& head, int columns,
                const std::vector<QVariantList>& rows, QString* error) {
  const std::size_t kRowsPerStatement = IsSqlite(db) ? 16 : 250;
  QString marks = QStringLiteral("(?");
  for (int i = 1; i < columns; ++i) {
    marks += QStringLiteral(", ?");
  }
  marks += u')';
  for (std::size_t from = 0; from < rows.size(); from += kRowsPerStatement) {
    const std::size_t to = std::min(rows.size(), from + kRowsPerStatement);
    QStringList tuples;
    QVariantList values;
    for (std::size_t i = from; i < to; ++i) {
      tuples << marks;
      values += rows[i];
    }
    if (!sql::ExecBound(db, head + tuples.join(QStringLiteral(", ")), values, error)) {
      return false;
    }
  }
  return true;
}

void AddRows(qint64 candidateId, const CandidateNorms& norms, std::vector<QVariantList>* members,
             std::vector<QVariantList>* leftOut) {
  for (const NormMember& m : norms.members) {
    members->push_back({candidateId, QString::fromLatin1(TestKey(m.test)), m.sessionId,
                        int(m.licence), int(m.band), m.first, m.second,
                        m.date.toString(Qt::ISODate)});
  }
  for (const NormLeftOut& l : norms.leftOut) {
    leftOut->push_back({candidateId, QString::fromLatin1(TestKey(l.test)),
                        QString::fromLatin1(LeftOutReasonKey(l.reason)), l.count});
  }
}

// The runs that may count, of the candidates `where` selects (with its
// values bound).
const QString kRunFacts = QStringLiteral(
    "SELECT s.candidate_id, s.id, s.opened_ms, s.opened_date, r.test, r.number, r.first_score, "
    "r.second_score, r.validity FROM session s JOIN test_run r ON r.session_id = s.id "
    "WHERE %1 AND s.closed_ms IS NOT NULL AND r.state = 'complete' "
    "AND r.first_score IS NOT NULL");

// Whether every row of a read came: a read that fails halfway says so.
bool ReadAll(const QSqlQuery& q, QString* error) {
  if (q.lastError().type() != QSqlError::NoError) {
    *error = sql::ErrorText(q.lastError());
    return false;
  }
  return true;
}

bool ReadRunFacts(QSqlDatabase& db, const QString& where, const QVariantList& values,
                  std::map<qint64, std::vector<NormRunFacts>>* out, QString* error) {
  std::optional<QSqlQuery> q = sql::Run(db, kRunFacts.arg(where), values, error);
  if (!q) {
    return false;
  }
  while (q->next()) {
    (*out)[q->value(0).toLongLong()].push_back(
        NormRunFacts{q->value(1).toLongLong(), q->value(2).toLongLong(), q->value(3), q->value(4),
                     q->value(5).toInt(), q->value(6), q->value(7), q->value(8)});
  }
  return ReadAll(*q, error);
}

// A count of the group table: a test, a licence group, a band, which
// figure (1, 2) and its value.
using CountKey = std::tuple<QString, int, int, int, int>;
using CountChanges = std::map<CountKey, int>;

void Count(CountChanges* changes, const QString& test, int licence, int band, int first, int second,
           int by) {
  (*changes)[{test, licence, band, 1, first}] += by;
  (*changes)[{test, licence, band, 2, second}] += by;
}

// Applies the changes in the order of their keys, whoever writes: two
// transactions that change the same counts take their rows in one order,
// and never wait on each other in a circle.
bool ApplyCounts(QSqlDatabase& db, const CountChanges& changes, QString* error) {
  const QString key =
      QStringLiteral("test = ? AND licence = ? AND band = ? AND score = ? AND value = ?");
  for (const auto& [k, by] : changes) {
    const auto& [test, licence, band, score, value] = k;
    const QVariantList where{test, licence, band, score, value};
    const bool ok =
        by > 0 ? sql::ExecBound(db,
                                QStringLiteral("INSERT INTO norm_count (test, licence, band, "
                                               "score, value, members) VALUES (?, ?, ?, ?, ?, ?) "
                                               "ON CONFLICT (test, licence, band, score, value) "
                                               "DO UPDATE SET members = norm_count.members + "
                                               "excluded.members"),
                                QVariantList(where) << by, error)
        : by < 0
            ? sql::ExecBound(
                  db, QStringLiteral("DELETE FROM norm_count WHERE %1 AND members <= ?").arg(key),
                  QVariantList(where) << -by, error) &&
                  sql::ExecBound(
                      db,
                      QStringLiteral("UPDATE norm_count SET members = members - ? WHERE %1")
                          .arg(key),
                      QVariantList{-by} + where, error)
            : true;
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool RefreshOne(QSqlDatabase& db, qint64 candidateId, CountChanges* changes, QString* error) {
  // On a server shared by several consoles, the candidate's row is held
  // until the transaction ends, so that two consoles rewriting the same
  // candidate's rows do so one after the other.
  const std::optional<QVariantList> candidate =
      sql::FirstRow(db,
                    QStringLiteral("SELECT birth_date, categories FROM candidate WHERE id = ?") +
                        (IsSqlite(db) ? QString() : QStringLiteral(" FOR UPDATE")),
                    {candidateId}, error);
  if (!candidate) {
    return false;
  }
  std::optional<QSqlQuery> before = sql::Run(
      db,
      QStringLiteral("SELECT test, licence, band, first_score, second_score FROM norm_member "
                     "WHERE candidate_id = ?"),
      {candidateId}, error);
  if (!before) {
    return false;
  }
  while (before->next()) {
    Count(changes, before->value(0).toString(), before->value(1).toInt(), before->value(2).toInt(),
          before->value(3).toInt(), before->value(4).toInt(), -1);
  }
  if (!ReadAll(*before, error)) {
    return false;
  }
  before->finish();
  if (!sql::ExecBound(db, QStringLiteral("DELETE FROM norm_member WHERE candidate_id = ?"),
                      {candidateId}, error) ||
      !sql::ExecBound(db, QStringLiteral("DELETE FROM norm_left_out WHERE candidate_id = ?"),
                      {candidateId}, error)) {
    return false;
  }
  if (candidate->isEmpty()) {
    return true;
  }
  std::map<qint64, std::vector<NormRunFacts>> runs;
  if (!ReadRunFacts(db, QStringLiteral("s.candidate_id = ?"), {candidateId}, &runs, error)) {
    return false;
  }
  const CandidateNorms norms =
      JudgeCandidateNorms(candidate->value(0), candidate->value(1), std::move(runs[candidateId]));
  for (const NormMember& m : norms.members) {
    Count(changes, QString::fromLatin1(TestKey(m.test)), int(m.licence), int(m.band), m.first,
          m.second, 1);
  }
  std::vector<QVariantList> members, leftOut;
  AddRows(candidateId, norms, &members, &leftOut);
  return InsertRows(db, kMemberColumns, 8, members, error) &&
         InsertRows(db, kLeftOutColumns, 4, leftOut, error);
}

}  // namespace

bool RefreshNormMembers(QSqlDatabase& db, const std::set<qint64>& candidates, QString* error) {
  CountChanges changes;
  for (qint64 id : candidates) {
    if (!RefreshOne(db, id, &changes, error)) {
      return false;
    }
  }
  // A rewrite that leaves a candidate where they were changes no count.
  std::erase_if(changes, [](const auto& change) { return change.second == 0; });
  return ApplyCounts(db, changes, error);
}

bool RefreshNormMembers(QSqlDatabase& db, qint64 candidateId, QString* error) {
  return RefreshNormMembers(db, std::set<qint64>{candidateId}, error);
}

bool RebuildNormMembers(QSqlDatabase& db, QString* error) {
  if (!sql::ExecText(db, QStringLiteral("DELETE FROM norm_member"), error) ||
      !sql::ExecText(db, QStringLiteral("DELETE FROM norm_left_out"), error) ||
      !sql::ExecText(db, QStringLiteral("DELETE FROM norm_count"), error)) {
    return false;
  }
  const std::optional<QVariantList> span =
      sql::FirstRow(db, QStringLiteral("SELECT MIN(id), MAX(id) FROM candidate"), {}, error);
  if (!span) {
    return false;
  }
  if (span->isEmpty() || span->value(0).isNull()) {
    return true;
  }
  // The counts, once every member is written.
  const auto count = [&] {
    return sql::ExecText(
        db,
        QStringLiteral("INSERT INTO norm_count (test, licence, band, score, value, members) "
                       "SELECT test, licence, band, 1, first_score, COUNT(*) FROM norm_member "
                       "GROUP BY test, licence, band, first_score UNION ALL "
                       "SELECT test, licence, band, 2, second_score, COUNT(*) FROM norm_member "
                       "GROUP BY test, licence, band, second_score"),
        error);
  };
  // A slice of candidates at a time: each statement stays short, and what is
  // held in memory is one slice's runs.
  constexpr qint64 kSlice = 20'000;
  const qint64 last = span->value(1).toLongLong();
  for (qint64 from = span->value(0).toLongLong(); from <= last; from += kSlice) {
    const QVariantList bounds{from, from + kSlice};
    std::optional<QSqlQuery> candidates = sql::Run(
        db,
        QStringLiteral("SELECT id, birth_date, categories FROM candidate WHERE id >= ? AND id < ?"),
        bounds, error);
    if (!candidates) {
      return false;
    }
    std::map<qint64, std::pair<QVariant, QVariant>> facts;
    while (candidates->next()) {
      facts[candidates->value(0).toLongLong()] = {candidates->value(1), candidates->value(2)};
    }
    if (!ReadAll(*candidates, error)) {
      return false;
    }
    std::map<qint64, std::vector<NormRunFacts>> runs;
    if (!ReadRunFacts(db, QStringLiteral("s.candidate_id >= ? AND s.candidate_id < ?"), bounds,
                      &runs, error)) {
      return false;
    }
    std::vector<QVariantList> members, leftOut;
    for (auto& [id, candidate] : facts) {
      AddRows(id, JudgeCandidateNorms(candidate.first, candidate.second, std::move(runs[id])),
              &members, &leftOut);
    }
    if (!InsertRows(db, kMemberColumns, 8, members, error) ||
        !InsertRows(db, kLeftOutColumns, 4, leftOut, error)) {
      return false;
    }
  }
  return count();
}

}  // namespace condora::console
