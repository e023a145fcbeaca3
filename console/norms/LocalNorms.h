// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "console/Records.h"
#include "console/norms/Bands.h"
#include "console/norms/Membership.h"
#include "console/report/Csv.h"

class QSqlQuery;

namespace condora::console {

// A reference group: the candidates of one age band and licence group whose
// latest valid result of a test the rank is taken among.
struct NormGroup {
  AgeBand band = AgeBand::kNone;
  LicenceGroup licence = LicenceGroup::kLight;
  int size = 0;
  QDate from, to;  // the first and last session date in the group
  // "n = 142, 25–44 ans, véhicules légers, séances du 03/01/2025 au 18/12/2026"
  QString Describe() const;
};

// Ranks are shown only among at least this many candidates.
inline constexpr int kMinimumNormGroup = 30;

// Where one score of a session stands in its reference group.
struct ScoreRank {
  NormScore score = NormScore::kChronoscopeMean;
  int value = 0;
  NormGroup group;
  int worse = 0;  // members whose figure is higher (worse)
  int tied = 0;   // members with the same figure
  // Why no rank is given, in French, empty when there is one.
  QString unavailable;
  // The share of the group that did worse, ties counted half, in percent;
  // nothing when the group is too small or the run cannot be ranked.
  std::optional<double> percent;
  // "Rang local : 73 % du groupe a fait moins bien (n = 142, ...)" or
  // "Norme locale indisponible (n = 12 < 30) ...".
  QString Text() const;
};

// The share of the group that did worse than `value`, ties counting half.
double MidRankPercent(int worse, int tied, int size);

// The ranks of a session's deposited scores (each test's retained run, that
// is its latest completed run), among the retained runs of the closed
// sessions of other candidates: complete, with no validity flag, one session
// per candidate (their latest such), same age band on the session's date and
// same licence group. Counted by the database over the membership table;
// empty when the session or its candidate is not found. A candidate whose
// record the groups would leave out, or a run whose figures no station can
// send, gets no rank, and says why.
std::vector<ScoreRank> RankSession(const Records& records, qint64 sessionId);

// Quantiles of one score in one group, for the centre's psychologist.
struct NormQuantiles {
  NormScore score = NormScore::kChronoscopeMean;
  NormGroup group;
  std::optional<std::array<double, 5>> quantiles;  // 10, 25, 50, 75, 90; none below the minimum
};
// Every non-empty group of every score, among every candidate's latest valid
// result; nothing, with the reason in French, when the records do not answer.
// Read from the membership table.
std::optional<std::vector<NormQuantiles>> NormTable(const Records& records, QString* error);
// The rows of one test's groups, from a query that gives each member's band,
// licence group, two figures and session date, in that order.
std::vector<NormQuantiles> QuantileRows(TestId test, QSqlQuery& members);
// The q-quantile (0 to 1) of sorted values, linear between order statistics:
// at position (n − 1) × q from the smallest.
double Quantile(const std::vector<int>& sorted, double q);
// What the groups left out, by test and reason, counted (runs for the
// figures and dates of sessions, candidates for their own record).
std::optional<std::vector<NormLeftOut>> NormsLeftOut(const Records& records, QString* error);
// The same in one French sentence, for the export's command.
QString LeftOutSummary(const std::vector<NormLeftOut>& leftOut);
// The table as CSV (UTF-8, in the dialect asked for), then one row per
// score and reason for what was left out: its count under `n` and the
// reason's key under `motif_ecart`.
QByteArray NormTableCsv(const std::vector<NormQuantiles>& table,
                        const std::vector<NormLeftOut>& leftOut,
                        report::CsvDialect dialect = report::CsvDialect::kFrench);
// Writes the table to `path`, atomically; false with the reason in French.
// What was left out is given in `leftOut` when asked for.
bool ExportNorms(const Records& records, const QString& path, report::CsvDialect dialect,
                 QString* error, std::vector<NormLeftOut>* leftOut = nullptr);

// The ranking statement over one group's counts (bound: the first figure,
// the second, the same again, the test, the licence group, the age band),
// for the benchmark and its plans.
QString NormRankSql();

}  // namespace condora::console
