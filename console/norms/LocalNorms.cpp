// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/norms/LocalNorms.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <map>

#include "console/norms/Validity.h"
#include "console/report/Csv.h"

namespace condora::console {

namespace {

QString Day(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// An integer read from a 'YYYY-MM-DD' text column, by position.
QString Part(const QString& column, int from, int count) {
  return QStringLiteral("CAST(substr(%1, %2, %3) AS INTEGER)").arg(column).arg(from).arg(count);
}

QString MonthDay(const QString& column) {
  return QStringLiteral("(%1 * 100 + %2)").arg(Part(column, 6, 2), Part(column, 9, 2));
}

QString MembersSql(bool oneGroup);

}  // namespace

QString NormMembersSql() { return MembersSql(false); }

namespace {

QString MembersSql(bool oneGroup) {
  // retained: each session's latest complete run of the test; aged: those
  // of closed sessions, valid, with the candidate's age on the session's
  // date and their licence group, numbered per candidate from the latest;
  // members: each candidate's latest, in their band.
  const QString age =
      QStringLiteral("%1 - %2 - CASE WHEN %3 < %4 THEN 1 ELSE 0 END")
          .arg(Part(QStringLiteral("s.opened_date"), 1, 4),
               Part(QStringLiteral("c.birth_date"), 1, 4),
               MonthDay(QStringLiteral("s.opened_date")), MonthDay(QStringLiteral("c.birth_date")));
  return QStringLiteral(
             "WITH retained AS ("
             " SELECT r.session_id, r.first_score, r.second_score, r.validity,"
             " ROW_NUMBER() OVER (PARTITION BY r.session_id ORDER BY r.number DESC) AS k"
             " FROM test_run r WHERE r.test = ? AND r.state = 'complete'"
             " AND r.first_score IS NOT NULL),"
             " aged AS ("
             " SELECT s.candidate_id, s.opened_date, t.first_score, t.second_score,"
             " %1 AS age,"
             " CASE WHEN c.categories = 'light' THEN 1 ELSE 2 END AS licence,"
             " ROW_NUMBER() OVER (PARTITION BY s.candidate_id"
             " ORDER BY s.opened_ms DESC, s.id DESC) AS latest"
             " FROM retained t JOIN session s ON s.id = t.session_id"
             " JOIN candidate c ON c.id = s.candidate_id"
             " WHERE t.k = 1 AND t.validity = '' AND s.closed_ms IS NOT NULL"
             " AND s.opened_date IS NOT NULL%2),"
             " members AS ("
             " SELECT candidate_id, opened_date, first_score, second_score, licence,"
             " CASE WHEN age < 18 THEN 0 WHEN age < 25 THEN 1 WHEN age < 45 THEN 2"
             " WHEN age < 65 THEN 3 ELSE 4 END AS band"
             " FROM aged WHERE latest = 1)")
      .arg(age, oneGroup ? QStringLiteral(" AND (CASE WHEN c.categories = 'light' THEN 1 ELSE 2 "
                                          "END) = ? AND s.candidate_id <> ?")
                         : QString());
}

}  // namespace

QString NormRankSql() {
  // The licence group and the candidate left out are known before each
  // candidate's latest session is sought: both are the candidate's own, so
  // they can be filtered first.
  return MembersSql(true) + QStringLiteral(
                                " SELECT COUNT(*),"
                                " COALESCE(SUM(CASE WHEN first_score > ? THEN 1 ELSE 0 END), 0),"
                                " COALESCE(SUM(CASE WHEN first_score = ? THEN 1 ELSE 0 END), 0),"
                                " COALESCE(SUM(CASE WHEN second_score > ? THEN 1 ELSE 0 END), 0),"
                                " COALESCE(SUM(CASE WHEN second_score = ? THEN 1 ELSE 0 END), 0),"
                                " MIN(opened_date), MAX(opened_date)"
                                " FROM members WHERE band = ?");
}

QString NormGroup::Describe() const {
  QString text =
      QStringLiteral("n = %1, %2, %3").arg(size).arg(AgeBandName(band), LicenceGroupName(licence));
  if (from.isValid() && to.isValid()) {
    text += from == to ? QStringLiteral(", séances du %1").arg(Day(from))
                       : QStringLiteral(", séances du %1 au %2").arg(Day(from), Day(to));
  }
  return text;
}

double MidRankPercent(int worse, int tied, int size) {
  return size > 0 ? 100.0 * (double(worse) + 0.5 * double(tied)) / double(size) : 0.0;
}

QString ScoreRank::Text() const {
  if (percent) {
    return QStringLiteral("Rang local : %1 % du groupe a fait moins bien (%2)")
        .arg(std::lround(*percent))
        .arg(group.Describe());
  }
  return unavailable;
}

std::vector<ScoreRank> RankSession(const Records& records, qint64 sessionId) {
  std::vector<ScoreRank> out;
  const std::optional<Session> session = records.FindSession(sessionId);
  if (!session) {
    return out;
  }
  const std::optional<Candidate> candidate = records.FindCandidate(session->candidateId);
  if (!candidate) {
    return out;
  }
  const QDate on = session->openedAt.toLocalTime().date();
  const AgeBand band = AgeBandOf(candidate->birthDate, on);
  const LicenceGroup licence = LicenceGroupOf(candidate->categories);
  const std::vector<StoredRun> runs = records.RunsOfSession(sessionId);
  QSqlDatabase db = QSqlDatabase::database(records.connectionName());
  for (TestId test : kAllTests) {
    // The retained run: the test's latest completed one.
    const StoredRun* retained = nullptr;
    for (const StoredRun& r : runs) {
      if (r.run.test == test && r.run.state == RunState::kComplete && r.run.deposit) {
        retained = &r;
      }
    }
    if (!retained) {
      continue;
    }
    std::vector<ScoreRank> ranks;
    for (NormScore score : kAllNormScores) {
      if (TestOfScore(score) == test) {
        ScoreRank rank;
        rank.score = score;
        rank.value =
            IsFirstScore(score) ? retained->run.deposit->first : retained->run.deposit->second;
        rank.group.band = band;
        rank.group.licence = licence;
        ranks.push_back(rank);
      }
    }
    const auto mark = [&](const QString& why) {
      for (ScoreRank& r : ranks) {
        r.unavailable = why;
      }
    };
    if (band == AgeBand::kNone) {
      mark(QStringLiteral("Norme locale indisponible : candidat de moins de 18 ans à la séance"));
    } else if (!retained->flags.empty()) {
      mark(QStringLiteral("Rang local non calculé : résultat douteux"));
    } else {
      QSqlQuery q(db);
      q.prepare(NormRankSql());
      const int first = retained->run.deposit->first;
      const int second = retained->run.deposit->second;
      for (const QVariant& v :
           {QVariant(QString::fromLatin1(TestKey(test))), QVariant(int(licence)),
            QVariant(candidate->id), QVariant(first), QVariant(first), QVariant(second),
            QVariant(second), QVariant(int(band))}) {
        q.addBindValue(v);
      }
      if (!q.exec() || !q.next()) {
        mark(QStringLiteral("Norme locale indisponible : les dossiers n’ont pas répondu"));
      } else {
        for (ScoreRank& r : ranks) {
          const bool isFirst = IsFirstScore(r.score);
          r.group.size = q.value(0).toInt();
          r.worse = q.value(isFirst ? 1 : 3).toInt();
          r.tied = q.value(isFirst ? 2 : 4).toInt();
          r.group.from = QDate::fromString(q.value(5).toString(), Qt::ISODate);
          r.group.to = QDate::fromString(q.value(6).toString(), Qt::ISODate);
          if (r.group.size >= kMinimumNormGroup) {
            r.percent = MidRankPercent(r.worse, r.tied, r.group.size);
          } else {
            r.unavailable = QStringLiteral("Norme locale indisponible (n = %1 < %2) — %3")
                                .arg(r.group.size)
                                .arg(kMinimumNormGroup)
                                .arg(r.group.Describe().section(u',', 1).trimmed());
          }
        }
      }
    }
    out.insert(out.end(), ranks.begin(), ranks.end());
  }
  return out;
}

double Quantile(const std::vector<int>& sorted, double q) {
  if (sorted.empty()) {
    return 0;
  }
  const double at = double(sorted.size() - 1) * q;
  const auto low = std::size_t(std::floor(at));
  const std::size_t high = std::min(low + 1, sorted.size() - 1);
  return double(sorted[low]) + (at - double(low)) * double(sorted[high] - sorted[low]);
}

std::optional<std::vector<NormQuantiles>> NormTable(const Records& records, QString* error) {
  std::vector<NormQuantiles> out;
  QSqlDatabase db = QSqlDatabase::database(records.connectionName());
  for (TestId test : kAllTests) {
    QSqlQuery q(db);
    q.prepare(NormMembersSql() +
              QStringLiteral(" SELECT band, licence, first_score, second_score, opened_date"
                             " FROM members WHERE band > 0"));
    q.addBindValue(QString::fromLatin1(TestKey(test)));
    if (!q.exec()) {
      *error = QStringLiteral("Les normes locales n’ont pas pu être lues : %1")
                   .arg(q.lastError().text());
      return std::nullopt;
    }
    struct Values {
      std::vector<int> first, second;
      QDate from, to;
    };
    std::map<std::pair<int, int>, Values> groups;
    while (q.next()) {
      Values& v = groups[{q.value(0).toInt(), q.value(1).toInt()}];
      v.first.push_back(q.value(2).toInt());
      v.second.push_back(q.value(3).toInt());
      const QDate d = QDate::fromString(q.value(4).toString(), Qt::ISODate);
      if (!v.from.isValid() || d < v.from) v.from = d;
      if (!v.to.isValid() || d > v.to) v.to = d;
    }
    for (NormScore score : kAllNormScores) {
      if (TestOfScore(score) != test) {
        continue;
      }
      for (auto& [key, v] : groups) {
        NormQuantiles row;
        row.score = score;
        row.group.band = AgeBand(key.first);
        row.group.licence = LicenceGroup(key.second);
        row.group.from = v.from;
        row.group.to = v.to;
        std::vector<int> values = IsFirstScore(score) ? v.first : v.second;
        row.group.size = int(values.size());
        if (row.group.size >= kMinimumNormGroup) {
          std::sort(values.begin(), values.end());
          row.quantiles = std::array<double, 5>{Quantile(values, 0.10), Quantile(values, 0.25),
                                                Quantile(values, 0.50), Quantile(values, 0.75),
                                                Quantile(values, 0.90)};
        }
        out.push_back(row);
      }
    }
  }
  return out;
}

QByteArray NormTableCsv(const std::vector<NormQuantiles>& table, report::CsvDialect dialect) {
  QByteArray out = report::CsvStart();
  out += report::CsvRow(
      {QStringLiteral("score"), QStringLiteral("tranche_age"), QStringLiteral("permis"),
       QStringLiteral("n"), QStringLiteral("p10"), QStringLiteral("p25"), QStringLiteral("p50"),
       QStringLiteral("p75"), QStringLiteral("p90"), QStringLiteral("premiere_seance"),
       QStringLiteral("derniere_seance")},
      dialect);
  for (const NormQuantiles& row : table) {
    QStringList fields{QString::fromLatin1(NormScoreKey(row.score)),
                       QString::fromLatin1(AgeBandKey(row.group.band)),
                       // Spelt as the results' categories spell it.
                       row.group.licence == LicenceGroup::kLight ? QStringLiteral("légers")
                                                                 : QStringLiteral("lourds"),
                       QString::number(row.group.size)};
    for (int i = 0; i < 5; ++i) {
      fields << (row.quantiles ? report::CsvNumber((*row.quantiles)[std::size_t(i)], 1, dialect)
                               : QString());
    }
    fields << row.group.from.toString(Qt::ISODate) << row.group.to.toString(Qt::ISODate);
    out += report::CsvRow(fields, dialect);
  }
  return out;
}

bool ExportNorms(const Records& records, const QString& path, report::CsvDialect dialect,
                 QString* error) {
  const std::optional<std::vector<NormQuantiles>> table = NormTable(records, error);
  return table && report::WritePrivateFile(path, NormTableCsv(*table, dialect), error);
}

}  // namespace condora::console
