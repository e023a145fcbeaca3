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

#include "console/SqlStatements.h"
#include "console/norms/Membership.h"
#include "console/report/Csv.h"

namespace condora::console {

namespace {

// The form shown to the reader; stored dates are read in ISO form instead.
QString Day(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// The counts a rank needs, over the group counts: for each figure (1, 2),
// the group's size, those worse and those tied, a sum over the figure's
// distinct values. Bound: the first figure, the second, the same again, the
// test, the licence group, the band (the figures cast: a server cannot tell
// their type from a CASE).
const QString kRankSql = QStringLiteral(
    "SELECT score, SUM(members),"
    " SUM(CASE WHEN value > CASE score WHEN 1 THEN CAST(? AS INTEGER)"
    " ELSE CAST(? AS INTEGER) END THEN members ELSE 0 END),"
    " SUM(CASE WHEN value = CASE score WHEN 1 THEN CAST(? AS INTEGER)"
    " ELSE CAST(? AS INTEGER) END THEN members ELSE 0 END)"
    " FROM norm_count WHERE test = ? AND licence = ? AND band = ? GROUP BY score");

// The group's first and last session dates, the candidate left out (bound
// twice: the test, the licence group, the band, the candidate).
const QString kDatesSql = QStringLiteral(
    "SELECT (SELECT opened_date FROM norm_member WHERE test = ? AND licence = ? AND band = ?"
    " AND candidate_id <> ? ORDER BY opened_date LIMIT 1),"
    " (SELECT opened_date FROM norm_member WHERE test = ? AND licence = ? AND band = ?"
    " AND candidate_id <> ? ORDER BY opened_date DESC LIMIT 1)");

// A group's counts for one figure.
struct FigureCounts {
  // Worse means a higher value: for both figures, more is the poorer result.
  int size = 0, worse = 0, tied = 0;
};

// A session's retained run of a test as stored: its latest completed one.
struct Retained {
  // The figures stay as the database gave them, so that StoredScore can still turn down a value
  // that is missing or impossible.
  QVariant first, second;
  bool flagged = false;
};

}  // namespace

QString NormRankSql() { return kRankSql; }

// The text has to begin with "n = ..." and a comma, because RankSession cuts off everything up to
// the first comma when it has already given the size.
QString NormGroup::Describe() const {
  QString text =
      QStringLiteral("n = %1, %2, %3").arg(size).arg(AgeBandName(band), LicenceGroupName(licence));
  // A group without members has no dates, and the phrase is then left out.
  if (from.isValid() && to.isValid()) {
    text += from == to ? QStringLiteral(", séances du %1").arg(Day(from))
                       : QStringLiteral(", séances du %1 au %2").arg(Day(from), Day(to));
  }
  return text;
}

// Those tied count for half: with 20 worse and 4 tied out of 40, the result is 100 × (20 + 2) / 40
// = 55. An empty group gives 0 instead of a division by zero.
double MidRankPercent(int worse, int tied, int size) {
  return size > 0 ? 100.0 * (double(worse) + 0.5 * double(tied)) / double(size) : 0.0;
}

// RankSession fills either the percentage or the reason why there is none, so one of the two is
// there to show.
QString ScoreRank::Text() const {
  if (percent) {
    return QStringLiteral("Rang local : %1 % du groupe a fait moins bien (%2)")
        .arg(std::lround(*percent))
        .arg(group.Describe());
  }
  return unavailable;
}

// Gives the ranks of each test the session completed, in the order of kAllTests. The retained
// runs, the candidate and the candidate's own group rows are read first; each test is then either
// marked with a reason or ranked from the group counts. An unknown session or candidate, or runs
// that cannot be read, give an empty list.
std::vector<ScoreRank> RankSession(const Records& records, qint64 sessionId) {
  std::vector<ScoreRank> out;
  const std::optional<Session> session = records.FindSession(sessionId);
  if (!session) {
    return out;
  }
  QSqlDatabase db = QSqlDatabase::database(records.connectionName());
  QString error;
  // The candidate and the runs read as the groups read them, so that a
  // candidate is ranked exactly when they could be a member.
  const std::optional<QVariantList> candidate =
      sql::FirstRow(db, QStringLiteral("SELECT birth_date, categories FROM candidate WHERE id = ?"),
                    {session->candidateId}, &error);
  // An empty row means there is no such candidate. A read that failed has no value at all and goes
  // on, so that the ranks can say the records did not answer.
  if (candidate && candidate->isEmpty()) {
    return out;
  }
  std::optional<QSqlQuery> runs = sql::Run(
      db,
      QStringLiteral("SELECT test, first_score, second_score, validity FROM test_run"
                     " WHERE session_id = ? AND state = 'complete' AND first_score IS NOT NULL"
                     " ORDER BY number"),
      {sessionId}, &error);
  if (!runs) {
    return out;
  }
  std::map<TestId, Retained> retained;
  while (runs->next()) {
    if (const std::optional<TestId> test = TestFromKey(runs->value(0).toByteArray())) {
      // Rows come in run order and each one replaces the last of its test, so the latest completed
      // run remains. Any text in the validity column marks it as doubtful.
      retained[*test] =
          Retained{runs->value(1), runs->value(2), !runs->value(3).toString().isEmpty()};
    }
  }
  // Releases the result before the next statement uses the same connection.
  runs->finish();
  // The candidate's own rows, to leave them out of their groups.
  std::map<TestId, NormMember> mine;
  if (std::optional<QSqlQuery> own = sql::Run(
          db,
          QStringLiteral("SELECT test, licence, band, first_score, second_score FROM norm_member"
                         " WHERE candidate_id = ?"),
          {session->candidateId}, &error)) {
    while (own->next()) {
      if (const std::optional<TestId> test = TestFromKey(own->value(0).toByteArray())) {
        NormMember& m = mine[*test];
        m.licence = LicenceGroup(own->value(1).toInt());
        m.band = AgeBand(own->value(2).toInt());
        m.first = own->value(3).toInt();
        m.second = own->value(4).toInt();
      }
    }
  }
  const std::optional<QDate> birth = candidate ? StoredDate(candidate->value(0)) : std::nullopt;
  const std::optional<Categories> categories =
      candidate ? StoredCategories(candidate->value(1)) : std::nullopt;
  // The age is the one on the local day of the session, not today's: someone born on 3 May 2001 is
  // still 24 in a session of 10 January 2026.
  const AgeBand band =
      birth ? AgeBandOf(*birth, session->openedAt.toLocalTime().date()) : AgeBand::kNone;
  // The light group only fills the field when the categories are unreadable; such a run is marked
  // below before any query uses it.
  const LicenceGroup licence = categories ? LicenceGroupOf(*categories) : LicenceGroup::kLight;
  for (TestId test : kAllTests) {
    const auto found = retained.find(test);
    if (found == retained.end()) {
      continue;
    }
    const Retained& run = found->second;
    const std::optional<int> first = StoredScore(run.first, test, true);
    const std::optional<int> second = StoredScore(run.second, test, false);
    std::vector<ScoreRank> ranks;
    for (NormScore score : kAllNormScores) {
      // A test can have one score or two; each gets its own entry, which is kept even when no rank
      // can be given.
      if (TestOfScore(score) == test) {
        ScoreRank rank;
        rank.score = score;
        rank.value = (IsFirstScore(score) ? first : second).value_or(0);
        rank.group.band = band;
        rank.group.licence = licence;
        ranks.push_back(rank);
      }
    }
    // A reason applies to the whole test, so all of its scores receive it.
    const auto mark = [&](const QString& why) {
      for (ScoreRank& r : ranks) {
        r.unavailable = why;
      }
    };
    // The order of these checks matters. An unread candidate also has no birth date, and a missing
    // birth date also gives no band, so each cause is tested before the one it would be mistaken
    // for.
    if (!candidate) {
      mark(QStringLiteral("Norme locale indisponible : les dossiers n’ont pas répondu"));
    } else if (!birth) {
      mark(QStringLiteral(
          "Norme locale indisponible : la date de naissance du candidat est illisible dans les "
          "dossiers"));
    } else if (!categories) {
      mark(QStringLiteral(
          "Norme locale indisponible : les catégories de permis du candidat sont illisibles dans "
          "les dossiers"));
    } else if (band == AgeBand::kNone) {
      // Reached only with a readable birth date, so the missing band does come from the age.
      mark(QStringLiteral("Norme locale indisponible : candidat de moins de 18 ans à la séance"));
    } else if (run.flagged) {
      mark(QStringLiteral("Rang local non calculé : résultat douteux"));
    } else if (!first || !second) {
      mark(QStringLiteral(
          "Rang local non calculé : les valeurs enregistrées ne sont pas de celles qu’une station "
          "peut envoyer"));
    } else {
      // The counts start at zero and stay there for an empty group, since the grouped query then
      // returns no row.
      std::array<FigureCounts, 2> counts;
      const QVariantList group{QString::fromLatin1(TestKey(test)), int(licence), int(band)};
      // The two figures are bound twice, once to count the worse and once the tied, followed by
      // the test, the licence group and the band. Both must therefore be valid even if only one is
      // ranked.
      std::optional<QSqlQuery> q =
          sql::Run(db, kRankSql, QVariantList{*first, *second, *first, *second} + group, &error);
      bool ok = q.has_value();
      while (ok && q->next()) {
        const int figure = q->value(0).toInt();
        if (figure == 1 || figure == 2) {
          counts[std::size_t(figure - 1)] = {q->value(1).toInt(), q->value(2).toInt(),
                                             q->value(3).toInt()};
        }
      }
      // A read that breaks off ends the loop just as the last row does; only the error tells them
      // apart, and partial counts must not give a rank.
      ok = ok && q->lastError().type() == QSqlError::NoError;
      // The candidate's own row is counted in their group: taken out.
      if (const auto own = mine.find(test);
          ok && own != mine.end() && own->second.licence == licence && own->second.band == band) {
        // The stored row may come from another session than the one being ranked, so its figures
        // are compared again and not assumed to be tied. With 31 members, 12 worse and 3 tied, an
        // equal row of their own leaves 30, 12 and 2.
        for (int figure = 0; figure < 2; ++figure) {
          const int theirs = figure == 0 ? own->second.first : own->second.second;
          const int value = figure == 0 ? *first : *second;
          FigureCounts& c = counts[std::size_t(figure)];
          --c.size;
          c.worse -= theirs > value ? 1 : 0;
          c.tied -= theirs == value ? 1 : 0;
        }
      }
      // The dates leave the candidate out in the query itself, so they describe the same group as
      // the reduced counts. The group and the candidate are bound twice, once for each end.
      const std::optional<QVariantList> dates =
          ok ? sql::FirstRow(db, kDatesSql,
                             QVariantList(group)
                                 << session->candidateId << group << session->candidateId,
                             &error)
             : std::nullopt;
      // The statement returns a row of two columns even for an empty group, with nulls in it, so
      // anything else means that the read failed.
      if (!dates || dates->size() != 2) {
        mark(QStringLiteral("Norme locale indisponible : les dossiers n’ont pas répondu"));
      } else {
        for (ScoreRank& r : ranks) {
          const FigureCounts& c = counts[IsFirstScore(r.score) ? 0 : 1];
          r.group.size = c.size;
          r.worse = c.worse;
          r.tied = c.tied;
          // A null date becomes an invalid one, which Describe leaves out.
          r.group.from = QDate::fromString(dates->at(0).toString(), Qt::ISODate);
          r.group.to = QDate::fromString(dates->at(1).toString(), Qt::ISODate);
          // The size is tested after the candidate has been taken out, so the minimum is one of
          // other people.
          if (r.group.size >= kMinimumNormGroup) {
            r.percent = MidRankPercent(r.worse, r.tied, r.group.size);
          } else {
            // The size already stands in the brackets, so the group's description is used from its
            // first comma on.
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

// The values must be sorted in ascending order. The position may fall between two of them and is
// then interpolated: for 10, 20, 30, 40 and q = 0.75 it is 2.25, which gives 30 + 0.25 × 10 =
// 32.5.
double Quantile(const std::vector<int>& sorted, double q) {
  if (sorted.empty()) {
    return 0;
  }
  const double at = double(sorted.size() - 1) * q;
  const auto low = std::size_t(std::floor(at));
  // Keeps the upper neighbour inside the list when the position is the last value, as with a
  // single member.
  const std::size_t high = std::min(low + 1, sorted.size() - 1);
  return double(sorted[low]) + (at - double(low)) * double(sorted[high] - sorted[low]);
}

// Reads the columns by position: band, licence, first figure, second figure, date. It uses up the
// query and does not look at its error, so the caller has to check that before using the rows.
std::vector<NormQuantiles> QuantileRows(TestId test, QSqlQuery& members) {
  struct Values {
    std::vector<int> first, second;
    QDate from, to;
  };
  std::map<std::pair<int, int>, Values> groups;
  while (members.next()) {
    Values& v = groups[{members.value(0).toInt(), members.value(1).toInt()}];
    v.first.push_back(members.value(2).toInt());
    v.second.push_back(members.value(3).toInt());
    const QDate d = QDate::fromString(members.value(4).toString(), Qt::ISODate);
    // The first member sets both dates; later ones only widen the span.
    if (!v.from.isValid() || d < v.from) v.from = d;
    if (!v.to.isValid() || d > v.to) v.to = d;
  }
  std::vector<NormQuantiles> out;
  // Scores are the outer loop, so the rows come out by score, then by band and licence group as
  // the map orders them.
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
      // A copy is sorted, and each figure on its own, so the stored lists keep their pairing by
      // member.
      std::vector<int> values = IsFirstScore(score) ? v.first : v.second;
      row.group.size = int(values.size());
      // A group that is too small still gives a row with its size and dates, only without
      // quantiles.
      if (row.group.size >= kMinimumNormGroup) {
        std::sort(values.begin(), values.end());
        row.quantiles = std::array<double, 5>{Quantile(values, 0.10), Quantile(values, 0.25),
                                              Quantile(values, 0.50), Quantile(values, 0.75),
                                              Quantile(values, 0.90)};
      }
      out.push_back(row);
    }
  }
  return out;
}

// All or nothing: if one test cannot be read, the error is set and the rows gathered for the
// others are dropped. The error pointer must not be null.
std::optional<std::vector<NormQuantiles>> NormTable(const Records& records, QString* error) {
  std::vector<NormQuantiles> out;
  QSqlDatabase db = QSqlDatabase::database(records.connectionName());
  for (TestId test : kAllTests) {
    QString sqlError;
    std::optional<QSqlQuery> q =
        sql::Run(db,
                 QStringLiteral("SELECT band, licence, first_score, second_score, opened_date"
                                " FROM norm_member WHERE test = ?"),
                 {QString::fromLatin1(TestKey(test))}, &sqlError);
    if (!q) {
      *error = QStringLiteral("Les normes locales n’ont pas pu être lues : %1").arg(sqlError);
      return std::nullopt;
    }
    const std::vector<NormQuantiles> rows = QuantileRows(test, *q);
    // Checked only once the rows are used up, because a failure while fetching shows no earlier.
    if (q->lastError().type() != QSqlError::NoError) {
      *error = QStringLiteral("Les normes locales n’ont pas pu être lues : %1")
                   .arg(sql::ErrorText(q->lastError()));
      return std::nullopt;
    }
    out.insert(out.end(), rows.begin(), rows.end());
  }
  return out;
}

std::optional<std::vector<NormLeftOut>> NormsLeftOut(const Records& records, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(records.connectionName());
  QString sqlError;
  std::optional<QSqlQuery> q = sql::Run(
      db, QStringLiteral("SELECT test, reason, SUM(runs) FROM norm_left_out GROUP BY test, reason"),
      {}, &sqlError);
  std::map<std::pair<TestId, LeftOutReason>, int> counts;
  // Rows whose test or reason has an unknown key are skipped and do not count as an error.
  while (q && q->next()) {
    const std::optional<TestId> test = TestFromKey(q->value(0).toByteArray());
    const std::optional<LeftOutReason> reason = LeftOutReasonFromKey(q->value(1).toByteArray());
    if (test && reason) {
      counts[{*test, *reason}] += q->value(2).toInt();
    }
  }
  // Covers both a statement that did not start, whose text is in sqlError, and one that broke off
  // while being read.
  if (!q || q->lastError().type() != QSqlError::NoError) {
    *error = QStringLiteral("Les normes locales n’ont pas pu être lues : %1")
                 .arg(q ? sql::ErrorText(q->lastError()) : sqlError);
    return std::nullopt;
  }
  std::vector<NormLeftOut> out;
  for (const auto& [key, count] : counts) {
    out.push_back(NormLeftOut{key.first, key.second, count});
  }
  return out;
}

// Tests follow the order of kAllTests; reasons within a test are parted by commas and the tests by
// semicolons. A test with nothing left out is not mentioned.
QString LeftOutSummary(const std::vector<NormLeftOut>& leftOut) {
  if (leftOut.empty()) {
    return QStringLiteral("Rien n’a été écarté des normes locales.");
  }
  QStringList parts;
  for (TestId test : kAllTests) {
    QStringList reasons;
    for (const NormLeftOut& l : leftOut) {
      if (l.test == test) {
        reasons << LeftOutReasonText(l.reason, l.count);
      }
    }
    if (!reasons.isEmpty()) {
      parts << QStringLiteral("%1 : %2").arg(TestName(test), reasons.join(QStringLiteral(", ")));
    }
  }
  return QStringLiteral(
             "Écartés des normes locales (dossiers qu’aucune console n’a pu écrire) — %1.")
      .arg(parts.join(QStringLiteral(" ; ")));
}

// Two kinds of rows share the twelve columns of the header: groups leave the last one empty, while
// counts of what was left out fill only the score, the number and the reason.
QByteArray NormTableCsv(const std::vector<NormQuantiles>& table,
                        const std::vector<NormLeftOut>& leftOut, report::CsvDialect dialect) {
  QByteArray out = report::CsvStart();
  out += report::CsvRow(
      {QStringLiteral("score"), QStringLiteral("tranche_age"), QStringLiteral("permis"),
       QStringLiteral("n"), QStringLiteral("p10"), QStringLiteral("p25"), QStringLiteral("p50"),
       QStringLiteral("p75"), QStringLiteral("p90"), QStringLiteral("premiere_seance"),
       QStringLiteral("derniere_seance"), QStringLiteral("motif_ecart")},
      dialect);
  for (const NormQuantiles& row : table) {
    QStringList fields{QString::fromLatin1(NormScoreKey(row.score)),
                       QString::fromLatin1(AgeBandKey(row.group.band)),
                       // Spelt as the results' categories spell it.
                       row.group.licence == LicenceGroup::kLight ? QStringLiteral("légers")
                                                                 : QStringLiteral("lourds"),
                       QString::number(row.group.size)};
    // Groups without quantiles get five empty cells, which keep the dates under their headings.
    for (int i = 0; i < 5; ++i) {
      fields << (row.quantiles ? report::CsvNumber((*row.quantiles)[std::size_t(i)], 1, dialect)
                               : QString());
    }
    fields << row.group.from.toString(Qt::ISODate) << row.group.to.toString(Qt::ISODate)
           << QString();
    out += report::CsvRow(fields, dialect);
  }
  // What was kept out of every group of a score, with the count and why.
  for (const NormLeftOut& l : leftOut) {
    // The count belongs to the test and is repeated for each of its scores, so adding up these
    // rows would count the same runs more than once.
    for (NormScore score : kAllNormScores) {
      if (TestOfScore(score) == l.test) {
        QStringList fields{QString::fromLatin1(NormScoreKey(score)), QString(), QString(),
                           QString::number(l.count)};
        // Four fields before, seven empty ones here and the reason after them make up the twelve
        // columns.
        for (int i = 0; i < 7; ++i) {
          fields << QString();
        }
        fields << QString::fromLatin1(LeftOutReasonKey(l.reason));
        out += report::CsvRow(fields, dialect);
      }
    }
  }
  return out;
}

// Both reads come before the write, so a failed read never touches the file. The caller's list is
// filled only once the file is written, and may be null when it is not wanted.
bool ExportNorms(const Records& records, const QString& path, report::CsvDialect dialect,
                 QString* error, std::vector<NormLeftOut>* leftOut) {
  const std::optional<std::vector<NormQuantiles>> table = NormTable(records, error);
  if (!table) {
    return false;
  }
  const std::optional<std::vector<NormLeftOut>> out = NormsLeftOut(records, error);
  if (!out || !report::WritePrivateFile(path, NormTableCsv(*table, *out, dialect), error)) {
    return false;
  }
  if (leftOut != nullptr) {
    *leftOut = *out;
  }
  return true;
}

}  // namespace condora::console
