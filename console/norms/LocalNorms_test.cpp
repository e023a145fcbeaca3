// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/norms/LocalNorms.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <random>

#include "console/SqlStatements.h"
#include "console/norms/Membership.h"
#include "console/norms/ReferenceNorms.h"
#include "console/norms/TestRecords.h"
#include "console/norms/Validity.h"

namespace condora::console {
namespace {

// What the fixture stored, kept beside the records so that the test can work
// out the expected ranks on its own.
struct FixtureRun {
  TestId test;
  // False for an abandoned attempt, which is stored without a deposit and can never be the
  // retained run.
  bool complete;
  // Asks MakeRun for raw figures that should earn a validity flag when the run is saved. The flag
  // itself is left to the code under test.
  bool flagged;
  Deposit deposit;
};
struct FixtureSession {
  qint64 id = 0;
  // The id of a FixtureCandidate, resolved through CandidateOf.
  qint64 candidate = 0;
  QDateTime opened;
  bool closed = true;
  std::vector<FixtureRun> runs;  // in order
};
struct FixtureCandidate {
  qint64 id = 0;
  QDate birth;
  Categories categories = Categories::kLight;
};

// Writes a deposit only for a complete run, and fills the raw figures of the one test concerned.
// `flagged` changes those raw figures and not the deposit, so a doubtful run has scores as
// ordinary as the others and only its flag can keep it out of a group.
TestRun MakeRun(TestId test, bool complete, bool flagged, const Deposit& d) {
  TestRun run;
  run.test = test;
  run.state = complete ? RunState::kComplete : RunState::kAbandoned;
  if (complete) {
    run.deposit = d;
  }
  switch (test) {
    case TestId::kChronoscope:
      // The raw mean is a quarter above the whole number in the deposit, so a rank taken on the
      // raw figure would not tie where the test expects it to.
      run.chronoscope.mean = d.first + 0.25;
      run.chronoscope.stepCount = 17;
      // A flagged run misses 10 of its 17 steps; any other misses 3 at most, whatever its deposit
      // says.
      run.chronoscope.missed = flagged ? 10 : std::min(d.second, 3);
      for (int k = 1; k <= 17; ++k) {
        run.chronoscope.steps.push_back(ChronoscopeStep{k, StepOutcome::kCorrect, 300.0, true});
      }
      break;
    case TestId::kVcm:
      run.vcm = flagged ? VcmFigures{10, 10, 30} : VcmFigures{d.first, d.first / 3, 40};
      break;
    case TestId::kCoordination: {
      CoordinationReport last;
      last.second = 50;
      last.exitsCar1 = d.first;
      // The mean is 30,000 divided by the exits: 12 exits give 2,500. Zero exits are counted as
      // one, both to avoid the division by zero and, in the next line, to keep the two raw figures
      // consistent.
      last.meanCar1 = flagged ? 30'000.0 / std::max(d.first, 1) : d.second;
      if (flagged) last.exitsCar1 = std::max(d.first, 1);
      run.coordination.series = {last};
      break;
    }
    case TestId::kLahy:
      run.lahy = LahyFigures{d.second, flagged ? d.first * 0.8 : 1.0, 0.5, d.first + 0.4};
      break;
  }
  return run;
}

// A few hundred candidates of every band and both licence groups, with one
// to three sessions each, drawn from a fixed seed: figures with many ties,
// retaken tests, abandoned runs, flagged runs, sessions left open.
class NormsFixture {
 public:
  void Build(Records& records) {
    // The seed fixes the engine's numbers, but the standard leaves the distribution's method to
    // each library, so the draws may differ from one platform to another. The tests compare with
    // what was stored and otherwise ask only for minimum counts.
    std::mt19937 random(20261221);
    const auto pick = [&](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    // (age at the first session, licence, count): the 65-and-over light
    // group is kept below the minimum.
    const std::vector<std::tuple<int, int, Categories, int>> plan{
        {18, 24, Categories::kLight, 70}, {25, 44, Categories::kLight, 80},
        {45, 64, Categories::kLight, 40}, {66, 80, Categories::kLight, 12},
        {19, 24, Categories::kHeavy, 25}, {25, 44, Categories::kBoth, 45},
        {45, 62, Categories::kHeavy, 35}, {15, 16, Categories::kLight, 5}};
    int file = 0;
    for (const auto& [low, high, categories, count] : plan) {
      for (int i = 0; i < count; ++i) {
        const QDate first = QDate(2024, 1, 8).addDays(pick(0, 600));
        FixtureCandidate c;
        // Taking off up to 364 further days never completes another year, so the age at the first
        // session stays between `low` and `high`. Later sessions may carry the candidate into the
        // next band.
        c.birth = first.addYears(-pick(low, high)).addDays(-pick(0, 364));
        c.categories = categories;
        Candidate stored;
        stored.surname = QStringLiteral("Candidat%1").arg(file);
        stored.firstName = QStringLiteral("Test");
        stored.birthDate = c.birth;
        // The counter runs through all the groups of the plan, so each candidate has a file number
        // of their own.
        stored.fileNumber = QStringLiteral("N-%1").arg(++file);
        stored.categories = categories;
        QString error;
        c.id = records.AddCandidate(stored, &error).value_or(0);
        ASSERT_NE(c.id, 0) << error.toStdString();
        candidates_.push_back(c);
        const int sessions = pick(1, 3);
        QDate day = first;
        for (int s = 0; s < sessions; ++s) {
          // Only a candidate's last session may stay open, about one time in ten. An open session
          // is therefore the most recent one, which a search that forgot to check for closing
          // would pick first.
          AddSession(records, c, day, s + 1 == sessions && pick(0, 9) == 0, random);
          // At least 20 days separate two sessions of a candidate, so their order never depends on
          // the hour drawn.
          day = day.addDays(pick(20, 300));
        }
      }
    }
  }

  // Expects a session made by this fixture: the result of the search is dereferenced without a
  // test for the end.
  const FixtureCandidate& CandidateOf(const FixtureSession& s) const {
    return *std::find_if(candidates_.begin(), candidates_.end(),
                         [&](const FixtureCandidate& c) { return c.id == s.candidate; });
  }

  // The age band, worked out by adding years to the birth date.
  static AgeBand BandAt(const QDate& birth, const QDate& on) {
    // The birthday itself counts: someone born on 3 May 2000 is 18 from 3 May 2018. The production
    // statement subtracts years instead, so the two methods check each other.
    const auto atLeast = [&](int years) { return birth.addYears(years) <= on; };
    if (!atLeast(18)) return AgeBand::kNone;
    if (!atLeast(25)) return AgeBand::k18To24;
    if (!atLeast(45)) return AgeBand::k25To44;
    return atLeast(65) ? AgeBand::k65Up : AgeBand::k45To64;
  }

  // Goes through all the runs and keeps the last complete one, flagged or not. Null means that the
  // test was not completed in this session.
  static const FixtureRun* Retained(const FixtureSession& s, TestId test) {
    const FixtureRun* out = nullptr;
    for (const FixtureRun& r : s.runs) {
      if (r.test == test && r.complete) out = &r;
    }
    return out;
  }

  // The reference group of a session's test, by a plain walk over what was
  // stored: each other candidate's latest closed session whose retained run
  // of the test is valid, kept when its band and licence group match.
  std::vector<const FixtureSession*> Group(const FixtureSession& target, TestId test) const {
    const FixtureCandidate& self = CandidateOf(target);
    const AgeBand band = BandAt(self.birth, target.opened.date());
    // Both the heavy and the mixed categories count as heavy, as in the statement, where all but
    // 'light' is group 2.
    const bool heavy = self.categories != Categories::kLight;
    std::map<qint64, const FixtureSession*> latest;
    for (const FixtureSession& s : sessions_) {
      const FixtureRun* r = Retained(s, test);
      // These sessions are passed over before the latest is chosen, so a candidate whose last
      // session is open or doubtful is still represented by an earlier valid one.
      if (s.candidate == self.id || !s.closed || !r || r->flagged) continue;
      // A reference into the map: a candidate met for the first time gets a null entry, which the
      // next line fills.
      const FixtureSession*& kept = latest[s.candidate];
      if (!kept || kept->opened < s.opened) kept = &s;
    }
    std::vector<const FixtureSession*> out;
    for (const auto& [id, s] : latest) {
      const FixtureCandidate& c = CandidateOf(*s);
      // The band is tested on the chosen session only. A candidate who has since moved to an older
      // band leaves the younger group altogether, rather than staying there with an old result.
      if (BandAt(c.birth, s->opened.date()) == band &&
          (c.categories != Categories::kLight) == heavy) {
        out.push_back(s);
      }
    }
    return out;
  }

  std::vector<FixtureSession> sessions_;
  std::vector<FixtureCandidate> candidates_;

 private:
  // Stores one session and its model side by side. The draws come from the caller's generator,
  // passed by reference, so each session continues the same sequence.
  void AddSession(Records& records, const FixtureCandidate& c, const QDate& day, bool leaveOpen,
                  std::mt19937& random) {
    const auto pick = [&](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    FixtureSession s;
    s.candidate = c.id;
    s.opened = QDateTime(day, QTime(pick(8, 17), pick(0, 59)));
    Session session;
    session.candidateId = c.id;
    session.examiner = QStringLiteral("Examinateur");
    // Each candidate has a station of their own, so a session left open never shares one with
    // another candidate's.
    session.stationName = QStringLiteral("Poste %1").arg(c.id);
    session.openedAt = s.opened;
    QString error;
    s.id = records.OpenSession(session, &error).value_or(0);
    ASSERT_NE(s.id, 0) << error.toStdString();
    for (TestId test : kAllTests) {
      if (pick(0, 9) == 0) continue;  // not taken
      // One test in five is taken twice, which puts the choice of the retained run to work.
      const int attempts = pick(0, 4) == 0 ? 2 : 1;
      for (int a = 0; a < attempts; ++a) {
        Deposit d;
        switch (test) {
          case TestId::kChronoscope:
            // Steps of 10 from 250 to 400 leave only 16 possible means for some 300 candidates, so
            // equal figures are common and the half weight of ties is really tested.
            d = {250 + 10 * pick(0, 15), pick(0, 6)};
            break;
          case TestId::kVcm:
            d = {pick(0, 8), 0};
            break;
          case TestId::kCoordination:
            d = {pick(0, 12), 50 * pick(0, 18)};
            break;
          case TestId::kLahy:
            d = {pick(23, 60), pick(0, 10)};
            break;
        }
        // A retake: the first attempt completed or abandoned.
        const bool complete = a + 1 == attempts || pick(0, 1) == 0;
        // About one complete run in twelve is flagged, and never an abandoned one. When it is the
        // first of two complete attempts, the flag must have no effect on the session.
        const bool flagged = complete && pick(0, 11) == 0;
        s.runs.push_back({test, complete, flagged, d});
        // The run is added to the model first, so the size of the list is its number from 1 up.
        // The numbers run on across the tests of the session.
        ASSERT_EQ(records.SaveRun(s.id, int(s.runs.size()), MakeRun(test, complete, flagged, d)),
                  WriteStatus::kWritten)
            << records.lastError().toStdString();
      }
    }
    if (!leaveOpen) {
      ASSERT_TRUE(records.CloseSession(s.id, s.opened.addSecs(3600), &error))
          << error.toStdString();
    }
    s.closed = !leaveOpen;
    // Reached only when every write succeeded, so the model never lists a session that the records
    // refused.
    sessions_.push_back(s);
  }
};

// The fixture is built once per database and shared by the tests, which
// only read it.
class LocalNormsTest : public ::testing::TestWithParam<DatabaseTarget::Kind> {
 protected:
  // Keeps the database and the model of its contents together, so one is never compared with the
  // other's data.
  struct Built {
    std::unique_ptr<TestRecords> db;
    NormsFixture fixture;
  };
  // One entry per kind of database. A static local is created on first use and outlives the
  // fixture objects, which GoogleTest makes anew for each test.
  static std::map<DatabaseTarget::Kind, Built>& Cache() {
    static std::map<DatabaseTarget::Kind, Built> cache;
    return cache;
  }
  // Destroys the databases when the suite ends, rather than during the program's static
  // destruction, when the libraries they use may already be gone.
  static void TearDownTestSuite() { Cache().clear(); }

  void SetUp() override {
    auto it = Cache().find(GetParam());
    if (it == Cache().end()) {
      Built built;
      built.db = TestRecords::Make(GetParam());
      if (built.db) {
        // A throw-away database: its commits need not wait for the disk.
        QSqlQuery(QSqlDatabase::database(built.db->records().connectionName()))
            .exec(GetParam() == DatabaseTarget::Kind::kPostgres
                      ? QStringLiteral("SET synchronous_commit TO OFF")
                      : QStringLiteral("PRAGMA synchronous=OFF"));
        built.fixture.Build(built.db->records());
      }
      it = Cache().emplace(GetParam(), std::move(built)).first;
    }
    if (!it->second.db) {
      GTEST_SKIP() << "CONDORA_TEST_POSTGRES is not set: no PostgreSQL server for this run";
    }
    records_ = &it->second.db->records();
    fixture_ = &it->second.fixture;
  }
  void CheckRanks();
  void CheckQuantiles();
  void CheckAgainstReference();

  // Both pointers borrow from the cache and are set in SetUp; this object owns neither.
  Records* records_ = nullptr;
  const NormsFixture* fixture_ = nullptr;
};

// The fixture takes a while to write: one test per database reads it for
// both the ranks and the quantiles.
TEST_P(LocalNormsTest, RanksAndQuantilesMatchAnIndependentSortOfTheGroups) {
  CheckRanks();
  CheckQuantiles();
  CheckAgainstReference();
}

// The kept tables give, for every session, what the statements over every
// run give: the same groups, counts, dates and texts; and the same table
// of quantiles.
void LocalNormsTest::CheckAgainstReference() {
  int compared = 0;
  for (const FixtureSession& s : fixture_->sessions_) {
    const std::vector<ScoreRank> now = RankSession(*records_, s.id);
    const std::vector<ScoreRank> before = ReferenceRankSession(*records_, s.id);
    ASSERT_EQ(now.size(), before.size()) << "session " << s.id;
    for (std::size_t i = 0; i < now.size(); ++i) {
      SCOPED_TRACE(QStringLiteral("session %1, %2").arg(s.id).arg(before[i].Text()).toStdString());
      EXPECT_EQ(now[i].score, before[i].score);
      EXPECT_EQ(now[i].value, before[i].value);
      EXPECT_EQ(now[i].group.size, before[i].group.size);
      EXPECT_EQ(now[i].worse, before[i].worse);
      EXPECT_EQ(now[i].tied, before[i].tied);
      EXPECT_EQ(now[i].group.from, before[i].group.from);
      EXPECT_EQ(now[i].group.to, before[i].group.to);
      EXPECT_EQ(now[i].Text(), before[i].Text());
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
  QString error;
  const auto now = NormTable(*records_, &error);
  const auto before = ReferenceNormTable(*records_, &error);
  ASSERT_TRUE(now && before) << error.toStdString();
  EXPECT_EQ(NormTableCsv(*now, {}), NormTableCsv(*before, {}));
}

void LocalNormsTest::CheckRanks() {
  // Counts of the cases met on the way. They are checked at the end, so the test cannot pass
  // merely because a branch was never entered.
  int ranked = 0, small = 0, flaggedTargets = 0, ties = 0;
  // Every third session is ranked: enough to reach every case.
  for (std::size_t i = 0; i < fixture_->sessions_.size(); i += 3) {
    const FixtureSession& target = fixture_->sessions_[i];
    const std::vector<ScoreRank> ranks = RankSession(*records_, target.id);
    const FixtureCandidate& self = fixture_->CandidateOf(target);
    const AgeBand band = NormsFixture::BandAt(self.birth, target.opened.date());
    for (const ScoreRank& rank : ranks) {
      const TestId test = TestOfScore(rank.score);
      const FixtureRun* retained = NormsFixture::Retained(target, test);
      // RankSession must give no rank for a test without a completed run. The check also protects
      // the dereference that follows.
      ASSERT_TRUE(retained);
      const int value =
          IsFirstScore(rank.score) ? retained->deposit.first : retained->deposit.second;
      ASSERT_EQ(rank.value, value);
      // The age comes before the flag, as in RankSession: a minor with a doubtful result gets the
      // text about age, which would not match the one expected below.
      if (band == AgeBand::kNone) {
        EXPECT_FALSE(rank.percent);
        continue;
      }
      if (retained->flagged) {
        EXPECT_FALSE(rank.percent);
        EXPECT_EQ(rank.Text(), QStringLiteral("Rang local non calculé : résultat douteux"));
        ++flaggedTargets;
        continue;
      }
      std::vector<int> values;
      QDate from, to;
      for (const FixtureSession* s : fixture_->Group(target, test)) {
        const FixtureRun* r = NormsFixture::Retained(*s, test);
        values.push_back(IsFirstScore(rank.score) ? r->deposit.first : r->deposit.second);
        if (!from.isValid() || s->opened.date() < from) from = s->opened.date();
        if (!to.isValid() || s->opened.date() > to) to = s->opened.date();
      }
      std::sort(values.begin(), values.end());
      // The equal values form one run in the sorted list. For {250, 260, 260, 300} and 260 it
      // holds two ties, and the one value after it is the worse member, since a higher figure is
      // worse.
      const auto [low, high] = std::equal_range(values.begin(), values.end(), value);
      const int tied = int(high - low);
      const int worse = int(values.end() - high);
      const int n = int(values.size());
      SCOPED_TRACE(QStringLiteral("session %1, %2, %3")
                       .arg(target.id)
                       .arg(QString::fromLatin1(NormScoreKey(rank.score)), rank.Text())
                       .toStdString());
      EXPECT_EQ(rank.group.size, n);
      EXPECT_EQ(rank.group.band, band);
      EXPECT_EQ(rank.worse, worse);
      EXPECT_EQ(rank.tied, tied);
      // An empty group has no first or last session, so there are no dates to compare.
      if (n > 0) {
        EXPECT_EQ(rank.group.from, from);
        EXPECT_EQ(rank.group.to, to);
      }
      ties += tied > 0;
      if (n >= kMinimumNormGroup) {
        ASSERT_TRUE(rank.percent);
        // The share is worked out here without MidRankPercent, so a mistake in that function would
        // show.
        EXPECT_DOUBLE_EQ(*rank.percent, 100.0 * (worse + tied / 2.0) / n);
        EXPECT_TRUE(rank.Text().contains(rank.group.Describe()));
        ++ranked;
      } else {
        EXPECT_FALSE(rank.percent);
        // The size stands in the brackets, and the text goes straight on with the band: this shows
        // that the size is not repeated after the dash.
        EXPECT_TRUE(
            rank.Text().startsWith(QStringLiteral("Norme locale indisponible (n = %1 < 30) — %2")
                                       .arg(n)
                                       .arg(AgeBandName(band))))
            << rank.Text().toStdString();
        ++small;
      }
    }
  }
  // The fixture reaches every case.
  EXPECT_GT(ranked, 100);
  EXPECT_GT(small, 10);
  EXPECT_GT(flaggedTargets, 3);
  EXPECT_GT(ties, 100);
}

void LocalNormsTest::CheckQuantiles() {
  QString error;
  const std::optional<std::vector<NormQuantiles>> table = NormTable(*records_, &error);
  ASSERT_TRUE(table) << error.toStdString();
  // The 25–44 light group of the chronoscope mean, worked out from the
  // fixture: every candidate's latest valid closed session in that band.
  std::map<qint64, const FixtureSession*> latest;
  for (const FixtureSession& s : fixture_->sessions_) {
    const FixtureRun* r = NormsFixture::Retained(s, TestId::kChronoscope);
    if (!s.closed || !r || r->flagged) continue;
    const FixtureSession*& kept = latest[s.candidate];
    if (!kept || kept->opened < s.opened) kept = &s;
  }
  std::vector<int> values;
  for (const auto& [id, s] : latest) {
    const FixtureCandidate& c = fixture_->CandidateOf(*s);
    if (c.categories == Categories::kLight &&
        NormsFixture::BandAt(c.birth, s->opened.date()) == AgeBand::k25To44) {
      values.push_back(NormsFixture::Retained(*s, TestId::kChronoscope)->deposit.first);
    }
  }
  std::sort(values.begin(), values.end());
  ASSERT_GE(values.size(), 30u);
  const auto row = std::find_if(table->begin(), table->end(), [](const NormQuantiles& q) {
    return q.score == NormScore::kChronoscopeMean && q.group.band == AgeBand::k25To44 &&
           q.group.licence == LicenceGroup::kLight;
  });
  ASSERT_NE(row, table->end());
  EXPECT_EQ(row->group.size, int(values.size()));
  ASSERT_TRUE(row->quantiles);
  // The median by hand: the middle value, or the mean of the two middle ones.
  const std::size_t m = values.size() / 2;
  const double median = values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2.0;
  EXPECT_DOUBLE_EQ((*row->quantiles)[2], median);
  EXPECT_LE((*row->quantiles)[0], (*row->quantiles)[1]);
  EXPECT_LE((*row->quantiles)[3], (*row->quantiles)[4]);
  // The small group is listed with its size and no quantiles; nobody under
  // 18 is in any group.
  const auto old = std::find_if(table->begin(), table->end(), [](const NormQuantiles& q) {
    return q.score == NormScore::kLahyErrors && q.group.band == AgeBand::k65Up &&
           q.group.licence == LicenceGroup::kLight;
  });
  ASSERT_NE(old, table->end());
  EXPECT_LT(old->group.size, 30);
  EXPECT_FALSE(old->quantiles);
  EXPECT_TRUE(std::none_of(table->begin(), table->end(),
                           [](const NormQuantiles& q) { return q.group.band == AgeBand::kNone; }));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("normes.csv"));
  ASSERT_TRUE(ExportNorms(*records_, path, report::CsvDialect::kFrench, &error))
      << error.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  EXPECT_TRUE(lines[0].contains("score;tranche_age;permis;n;p10;p25;p50;p75;p90"));
  const QByteArray expected =
      "chronoscope_moyenne_ms;25-44;légers;" + QByteArray::number(qsizetype(values.size())) + ";";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const QByteArray& l) { return l.startsWith(expected); }));
}

INSTANTIATE_TEST_SUITE_P(Databases, LocalNormsTest,
                         ::testing::Values(DatabaseTarget::Kind::kSqlite,
                                           DatabaseTarget::Kind::kPostgres),
                         DatabaseKindName);

// ---------------------------------------------------------------------------
// The membership tables kept by the records

// A candidate with one session holding a chronoscope and a VCM run.
struct Sitting {
  qint64 candidate = 0;
  qint64 session = 0;
};

Candidate MakeCandidate(const QString& file, const QDate& birth, Categories categories) {
  Candidate c;
  c.surname = QStringLiteral("Nom") + file;
  c.firstName = QStringLiteral("Prénom");
  c.birthDate = birth;
  c.fileNumber = file;
  c.categories = categories;
  return c;
}

qint64 OpenOn(Records& records, qint64 candidate, const QDateTime& at) {
  Session session;
  session.candidateId = candidate;
  session.examiner = QStringLiteral("Examinateur");
  session.stationName = QStringLiteral("Poste %1").arg(candidate);
  session.openedAt = at;
  QString error;
  const std::optional<qint64> id = records.OpenSession(session, &error);
  EXPECT_TRUE(id) << error.toStdString();
  return id.value_or(0);
}

Sitting Sit(Records& records, const Candidate& who, const QDateTime& at, int mean,
            bool close = true) {
  QString error;
  Sitting s;
  s.candidate = records.AddCandidate(who, &error).value_or(0);
  EXPECT_NE(s.candidate, 0) << error.toStdString();
  s.session = OpenOn(records, s.candidate, at);
  EXPECT_EQ(records.SaveRun(s.session, 1,
                            MakeRun(TestId::kChronoscope, true, false, Deposit{mean, mean % 5})),
            WriteStatus::kWritten);
  EXPECT_EQ(records.SaveRun(s.session, 2, MakeRun(TestId::kVcm, true, false, Deposit{mean % 9, 0})),
            WriteStatus::kWritten);
  if (close) {
    EXPECT_TRUE(records.CloseSession(s.session, at.addSecs(3600), &error)) << error.toStdString();
  }
  return s;
}

QSqlDatabase DatabaseOf(Records& records) {
  return QSqlDatabase::database(records.connectionName());
}

// The three tables as sorted lines of text.
std::vector<QString> Tables(Records& records) {
  QSqlDatabase db = DatabaseOf(records);
  std::vector<QString> out;
  for (const char* statement :
       {"SELECT 'm', candidate_id, test, session_id, licence, band, first_score, second_score, "
        "opened_date FROM norm_member",
        "SELECT 'o', candidate_id, test, reason, runs FROM norm_left_out",
        "SELECT 'c', test, licence, band, score, value, members FROM norm_count"}) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QString::fromLatin1(statement))) << q.lastError().text().toStdString();
    while (q.next()) {
      QStringList fields;
      for (int i = 0; i < 9 && q.value(i).isValid(); ++i) {
        fields << q.value(i).toString();
      }
      out.push_back(fields.join(u'|'));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The same tables made afresh from everything stored, then put back.
std::vector<QString> Rebuilt(Records& records) {
  QSqlDatabase db = DatabaseOf(records);
  EXPECT_TRUE(db.transaction());
  QString error;
  EXPECT_TRUE(RebuildNormMembers(db, &error)) << error.toStdString();
  std::vector<QString> out = Tables(records);
  EXPECT_TRUE(db.rollback());
  return out;
}

int MemberRows(Records& records, qint64 candidate) {
  QSqlQuery q(DatabaseOf(records));
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM norm_member WHERE candidate_id = ?"));
  q.addBindValue(candidate);
  EXPECT_TRUE(q.exec() && q.next());
  return q.value(0).toInt();
}

class NormMembersTest : public ::testing::TestWithParam<DatabaseTarget::Kind> {
 protected:
  void SetUp() override {
    db_ = TestRecords::Make(GetParam());
    if (!db_) {
      GTEST_SKIP() << "CONDORA_TEST_POSTGRES is not set: no PostgreSQL server for this run";
    }
  }
  Records& records() { return db_->records(); }
  std::unique_ptr<TestRecords> db_;
};

// Every write that moves a candidate in or out of a group rewrites their
// rows in its own transaction: after each, the tables are what a rebuild
// from everything stored makes of them.
TEST_P(NormMembersTest, EveryChangeKeepsTheTablesAsARebuildWouldMakeThem) {
  Records& r = records();
  const QDateTime day(QDate(2026, 3, 2), QTime(9, 0));
  const auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(Tables(r), Rebuilt(r));
  };
  // Closed directly, and left open: only the closed one is a member.
  const Sitting a = Sit(r, MakeCandidate("A", QDate(1990, 5, 1), Categories::kLight), day, 300);
  const Sitting b =
      Sit(r, MakeCandidate("B", QDate(1970, 5, 1), Categories::kHeavy), day, 320, false);
  EXPECT_EQ(MemberRows(r, a.candidate), 2);
  EXPECT_EQ(MemberRows(r, b.candidate), 0);
  same("a session closed, another open");

  // The writer's own close, and a run it writes after the close (the
  // chronoscope run found flagged after all).
  QString error;
  RecordWrite close;
  close.kind = RecordWrite::Kind::kClose;
  close.sessionId = b.session;
  close.atMs = day.addSecs(7200).toMSecsSinceEpoch();
  ASSERT_TRUE(r.Commit({close}, &error)) << error.toStdString();
  EXPECT_EQ(MemberRows(r, b.candidate), 2);
  same("closed by the writer");
  RecordWrite late;
  late.kind = RecordWrite::Kind::kRun;
  late.sessionId = b.session;
  late.number = 1;
  late.run = MakeRun(TestId::kChronoscope, true, true, Deposit{320, 0});
  ASSERT_TRUE(r.Commit({late}, &error)) << error.toStdString();
  EXPECT_EQ(MemberRows(r, b.candidate), 1);
  same("a closed session's run flagged");

  // A retake in a later session, then the earlier session's runs rebuilt
  // from its raw log (which holds none).
  const qint64 again = OpenOn(r, a.candidate, day.addDays(30));
  ASSERT_EQ(r.SaveRun(again, 1, MakeRun(TestId::kChronoscope, true, false, Deposit{280, 1})),
            WriteStatus::kWritten);
  ASSERT_TRUE(r.CloseSession(again, day.addDays(30).addSecs(600), &error));
  same("a retake");
  ASSERT_TRUE(r.RebuildSession(a.session, &error)) << error.toStdString();
  same("runs rebuilt");

  // The birth date moves the candidate to another band, the categories to
  // another group.
  Candidate moved = *r.FindCandidate(a.candidate);
  moved.birthDate = QDate(1960, 1, 1);
  moved.categories = Categories::kBoth;
  ASSERT_TRUE(r.UpdateCandidate(moved, &error)) << error.toStdString();
  same("birth date and categories changed");

  // Sessions purged, a candidate deleted.
  ASSERT_EQ(r.PurgeOlderThan(10, day.addDays(20), &error), 2) << error.toStdString();
  EXPECT_EQ(MemberRows(r, b.candidate), 0);
  same("sessions purged");
  ASSERT_TRUE(r.DeleteCandidate(a.candidate, &error)) << error.toStdString();
  EXPECT_TRUE(Tables(r).empty());
}

// A rank is given among at least 30 others: 29 give none.
TEST_P(NormMembersTest, ARankNeedsThirtyOthersInTheGroup) {
  Records& r = records();
  const QDateTime day(QDate(2026, 3, 2), QTime(9, 0));
  std::vector<Sitting> others;
  for (int i = 0; i < 31; ++i) {
    others.push_back(Sit(
        r,
        MakeCandidate(QStringLiteral("G%1").arg(i), QDate(1990, 1, 1 + i % 28), Categories::kLight),
        day.addDays(i), 250 + 10 * i));
  }
  const Sitting self =
      Sit(r, MakeCandidate("S", QDate(1991, 6, 1), Categories::kLight), day.addDays(40), 400);
  struct Case {
    int others;
    bool ranked;
  };
  // Others deleted from the worst: 250 to 400 ms did better or tied.
  for (const Case c : {Case{31, true}, Case{30, true}, Case{29, false}}) {
    while (int(others.size()) > c.others) {
      QString error;
      ASSERT_TRUE(r.DeleteCandidate(others.back().candidate, &error)) << error.toStdString();
      others.pop_back();
    }
    const std::vector<ScoreRank> ranks = RankSession(r, self.session);
    ASSERT_FALSE(ranks.empty());
    const ScoreRank& mean = ranks.front();
    ASSERT_EQ(mean.score, NormScore::kChronoscopeMean);
    SCOPED_TRACE(mean.Text().toStdString());
    EXPECT_EQ(mean.group.size, c.others);
    EXPECT_EQ(mean.percent.has_value(), c.ranked);
    EXPECT_EQ(mean.worse, c.others - 16);
    EXPECT_EQ(mean.tied, 1);
    if (!c.ranked) {
      EXPECT_TRUE(
          mean.Text().startsWith(QStringLiteral("Norme locale indisponible (n = 29 < 30)")));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, NormMembersTest,
                         ::testing::Values(DatabaseTarget::Kind::kSqlite,
                                           DatabaseTarget::Kind::kPostgres),
                         DatabaseKindName);

// Stored values that no station or console writes are kept out of every
// group and counted, on both databases alike: the other candidates keep
// their ranks, and the export says what was left out.
class StoredValuesTest : public ::testing::Test {
 protected:
  // A group of 32 good candidates, and one candidate for each bad row.
  struct Centre {
    std::unique_ptr<TestRecords> db;
    std::vector<Sitting> good;
    std::map<QString, Sitting> bad;
  };

  static Centre Build(DatabaseTarget::Kind kind) {
    Centre c;
    c.db = TestRecords::Make(kind);
    if (!c.db) {
      return c;
    }
    Records& r = c.db->records();
    const QDateTime day(QDate(2026, 3, 2), QTime(9, 0));
    for (int i = 0; i < 32; ++i) {
      c.good.push_back(Sit(r,
                           MakeCandidate(QStringLiteral("G%1").arg(i), QDate(1990, 1, 1 + i % 28),
                                         Categories::kLight),
                           day.addDays(i), 250 + 5 * i));
    }
    for (const char* name : {"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9"}) {
      c.bad[QString::fromLatin1(name)] =
          Sit(r, MakeCandidate(QString::fromLatin1(name), QDate(1988, 4, 4), Categories::kLight),
              day.addDays(40), 300);
    }
    return c;
  }

  // A value written over what the console wrote, as another program could:
  // in the candidate's row, or in their run of `test`.
  struct Edit {
    const char* name;
    const char* assignment;
    const char* test = nullptr;
  };
  // False when the database refuses it.
  static bool Apply(Centre& c, const Edit& edit) {
    const Sitting& s = c.bad.at(QString::fromLatin1(edit.name));
    QSqlQuery q(DatabaseOf(c.db->records()));
    return q.exec(
        edit.test != nullptr
            ? QStringLiteral("UPDATE test_run SET %1 WHERE session_id = %2 AND test = '%3'")
                  .arg(QString::fromLatin1(edit.assignment))
                  .arg(s.session)
                  .arg(QString::fromLatin1(edit.test))
            : QStringLiteral("UPDATE candidate SET %1 WHERE id = %2")
                  .arg(QString::fromLatin1(edit.assignment))
                  .arg(s.candidate));
  }

  // The tables built again from what is stored, as the schema's upgrade
  // builds them.
  static void Build(Records& records) {
    QSqlDatabase db = DatabaseOf(records);
    QString error;
    ASSERT_TRUE(sql::InTransaction(db, &error, [&](QString* e) {
      return RebuildNormMembers(db, e);
    })) << error.toStdString();
  }

  static QByteArray Export(Records& records, std::vector<NormLeftOut>* leftOut) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("normes.csv"));
    QString error;
    EXPECT_TRUE(ExportNorms(records, path, report::CsvDialect::kFrench, &error, leftOut))
        << error.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  // Every rank of every session, as text.
  static QStringList Ranks(const Centre& c) {
    QStringList out;
    for (const Sitting& s : c.good) {
      for (const ScoreRank& rank : RankSession(c.db->records(), s.session)) {
        out << rank.Text();
      }
    }
    for (const auto& [name, s] : c.bad) {
      for (const ScoreRank& rank : RankSession(c.db->records(), s.session)) {
        out << name + QStringLiteral(" ") + rank.Text();
      }
    }
    return out;
  }
};

TEST_F(StoredValuesTest, AreKeptOutOfTheGroupsAndCountedTheSameOnBothDatabases) {
  std::vector<Centre> centres;
  centres.push_back(Build(DatabaseTarget::Kind::kSqlite));
  centres.push_back(Build(DatabaseTarget::Kind::kPostgres));
  if (!centres.back().db) {
    centres.pop_back();  // no server for this run: SQLite alone
  }
  // What both databases can hold: a negative figure, one past every
  // bound, unreadable birth dates, categories the console never writes.
  const std::vector<Edit> both{
      {"M1", "first_score = -100", "chronoscope"},
      {"M2", "first_score = 2147483647", "chronoscope"},
      {"M3", "birth_date = 'inconnue'"},
      {"M4", "birth_date = '1990-02-30'"},
      {"M5", "categories = 'Light'"},
      {"M6", "categories = 'light '"},
  };
  std::vector<QByteArray> exports;
  std::vector<QStringList> ranks;
  for (Centre& c : centres) {
    for (const Edit& edit : both) {
      ASSERT_TRUE(Apply(c, edit)) << edit.name;
    }
    Build(c.db->records());
    std::vector<NormLeftOut> leftOut;
    exports.push_back(Export(c.db->records(), &leftOut));
    ranks.push_back(Ranks(c));
    // Counted by test and reason: the chronoscope's two bad figures, and
    // the four candidates in both their tests.
    const auto count = [&](TestId test, LeftOutReason reason) {
      for (const NormLeftOut& l : leftOut) {
        if (l.test == test && l.reason == reason) return l.count;
      }
      return 0;
    };
    EXPECT_EQ(count(TestId::kChronoscope, LeftOutReason::kScore), 2);
    EXPECT_EQ(count(TestId::kVcm, LeftOutReason::kScore), 0);
    for (TestId test : {TestId::kChronoscope, TestId::kVcm}) {
      EXPECT_EQ(count(test, LeftOutReason::kBirthDate), 2);
      EXPECT_EQ(count(test, LeftOutReason::kCategories), 2);
    }
    EXPECT_TRUE(exports.back().contains("chronoscope_moyenne_ms;;;2;;;;;;;;valeur_hors_bornes"));
    // The 32 good candidates and the three bad ones whose records are sound
    // so far (and, for the VCM, the two with a bad chronoscope figure).
    EXPECT_TRUE(exports.back().contains("chronoscope_moyenne_ms;25-44;légers;35;"));
    EXPECT_TRUE(exports.back().contains("vcm_erreurs;25-44;légers;37;"));
    EXPECT_EQ(LeftOutSummary(leftOut).toStdString(),
              QStringLiteral("Écartés des normes locales (dossiers qu’aucune console n’a pu "
                             "écrire) — Chronoscope : 2 passages aux valeurs qu’aucune station ne "
                             "peut envoyer, 2 candidats à la date de naissance illisible, 2 "
                             "candidats aux catégories de permis illisibles ; VCM : 2 candidats à "
                             "la date de naissance illisible, 2 candidats aux catégories de permis "
                             "illisibles.")
                  .toStdString());
    // Every good candidate is ranked among the 31 others and the three
    // bad candidates' whose records are sound so far, nobody else.
    for (const Sitting& s : c.good) {
      const std::vector<ScoreRank> r = RankSession(c.db->records(), s.session);
      ASSERT_FALSE(r.empty());
      EXPECT_EQ(r.front().group.size, 34);
      EXPECT_TRUE(r.front().percent);
    }
    const auto first = [&](const char* name) {
      return RankSession(c.db->records(), c.bad.at(QString::fromLatin1(name)).session)
          .front()
          .Text();
    };
    EXPECT_EQ(first("M1"), QStringLiteral("Rang local non calculé : les valeurs enregistrées ne "
                                          "sont pas de celles qu’une station peut envoyer"));
    EXPECT_EQ(first("M4"), QStringLiteral("Norme locale indisponible : la date de naissance du "
                                          "candidat est illisible dans les dossiers"));
    EXPECT_EQ(first("M6"), QStringLiteral("Norme locale indisponible : les catégories de permis "
                                          "du candidat sont illisibles dans les dossiers"));
    // M7's session, untouched so far, is ranked as any other.
    EXPECT_TRUE(
        RankSession(c.db->records(), c.bad.at(QStringLiteral("M7")).session).front().percent);
  }
  if (centres.size() == 2) {
    EXPECT_EQ(exports[0], exports[1]);
    EXPECT_EQ(ranks[0], ranks[1]);
  }

  // What SQLite alone keeps in an integer column: a figure at 64 bits'
  // limit, a fraction in a count, a text. A server's column types refuse
  // them, or make the fraction whole.
  const std::vector<Edit> sqliteOnly{
      {"M7", "first_score = 9223372036854775807", "chronoscope"},
      {"M8", "first_score = 2.5", "vcm"},
      {"M9", "second_score = 'deux'", "chronoscope"},
  };
  for (Centre& c : centres) {
    const bool sqlite = &c == &centres.front();
    for (const Edit& edit : sqliteOnly) {
      EXPECT_EQ(Apply(c, edit), sqlite || QByteArray(edit.name) == "M8") << edit.name;
    }
  }
  Centre& sqlite = centres.front();
  Build(sqlite.db->records());
  std::vector<NormLeftOut> leftOut;
  const QByteArray after = Export(sqlite.db->records(), &leftOut);
  EXPECT_TRUE(after.contains("chronoscope_moyenne_ms;25-44;légers;33;"));
  EXPECT_TRUE(after.contains("vcm_erreurs;25-44;légers;36;"));
  EXPECT_TRUE(after.contains("chronoscope_moyenne_ms;;;4;;;;;;;;valeur_hors_bornes"));
  EXPECT_TRUE(after.contains("vcm_erreurs;;;1;;;;;;;;valeur_hors_bornes"));
  // M7 and M9 left the chronoscope's group, M8 stays in it.
  for (const Sitting& s : sqlite.good) {
    EXPECT_EQ(RankSession(sqlite.db->records(), s.session).front().group.size, 32);
  }
}

// The figures a station can send, at their bounds, and the forms a stored
// value takes: only a whole number within range is a figure.
TEST(StoredValues, AFigureIsAWholeNumberWithinWhatAStationCanSend) {
  struct Bound {
    TestId test;
    bool first;
    int high;
  };
  for (const Bound& b :
       {Bound{TestId::kChronoscope, true, 1000}, Bound{TestId::kChronoscope, false, 17},
        Bound{TestId::kVcm, true, 50}, Bound{TestId::kVcm, false, 0},
        Bound{TestId::kCoordination, true, 200'000}, Bound{TestId::kCoordination, false, 3'600'000},
        Bound{TestId::kLahy, true, 1'000'000}, Bound{TestId::kLahy, false, 1'000'000}}) {
    SCOPED_TRACE(TestKey(b.test).toStdString() + (b.first ? " first" : " second"));
    EXPECT_FALSE(StoredScore(QVariant(-1), b.test, b.first));
    EXPECT_EQ(StoredScore(QVariant(qint64(0)), b.test, b.first), 0);
    EXPECT_EQ(StoredScore(QVariant(b.high), b.test, b.first), b.high);
    EXPECT_FALSE(StoredScore(QVariant(qint64(b.high) + 1), b.test, b.first));
  }
  for (const QVariant& v :
       {QVariant(2.5), QVariant(3.0), QVariant(QStringLiteral("3")),
        QVariant(QStringLiteral("deux")), QVariant(std::numeric_limits<qint64>::max()),
        QVariant(QMetaType(QMetaType::Int))}) {
    EXPECT_FALSE(StoredScore(v, TestId::kLahy, false)) << v.toString().toStdString();
  }
}

TEST(StoredValues, DatesAndCategoriesAreReadAsTheConsoleWritesThem) {
  struct Case {
    QVariant stored;
    bool date;
  };
  for (const Case& c :
       {Case{QStringLiteral("1990-02-28"), true}, Case{QStringLiteral("2000-02-29"), true},
        Case{QStringLiteral("1990-02-29"), false}, Case{QStringLiteral("1990-02-30"), false},
        Case{QStringLiteral("1990-2-3"), false}, Case{QStringLiteral("03/02/1990"), false},
        Case{QStringLiteral("1990-02-03T00:00"), false}, Case{QStringLiteral(""), false},
        Case{QVariant(19900203), false}, Case{QVariant(), false}}) {
    EXPECT_EQ(StoredDate(c.stored).has_value(), c.date) << c.stored.toString().toStdString();
  }
  EXPECT_EQ(StoredCategories(QStringLiteral("both")), Categories::kBoth);
  for (const char* other : {"Light", "LIGHT", " light", "léger", "B", "C", ""}) {
    EXPECT_FALSE(StoredCategories(QString::fromUtf8(other))) << other;
  }
}

// A rank is given among 30 candidates of the group, not among 29: each of
// them one closed session with a Lahy run, the candidate ranked beside them.
TEST(LocalNormsGroupSize, ARankNeedsThirtyInTheGroup) {
  for (const int others : {29, 30, 31}) {
    SCOPED_TRACE(others);
    const std::unique_ptr<TestRecords> db = TestRecords::Make(DatabaseTarget::Kind::kSqlite);
    ASSERT_TRUE(db);
    Records& records = db->records();
    qint64 ranked = 0;
    for (int i = 0; i <= others; ++i) {
      Candidate c;
      c.surname = QStringLiteral("Groupe%1").arg(i);
      c.firstName = QStringLiteral("Test");
      c.birthDate = QDate(1990, 1, 1).addDays(i);
      c.fileNumber = QStringLiteral("G-%1").arg(i);
      c.categories = Categories::kLight;
      QString error;
      const std::optional<qint64> candidate = records.AddCandidate(c, &error);
      ASSERT_TRUE(candidate) << error.toStdString();
      Session session;
      session.candidateId = *candidate;
      session.examiner = QStringLiteral("Examinateur");
      session.stationName = QStringLiteral("Poste 1");
      session.openedAt = QDateTime(QDate(2026, 6, 1).addDays(i), QTime(9, 0), Qt::UTC);
      const std::optional<qint64> id = records.OpenSession(session, &error);
      ASSERT_TRUE(id) << error.toStdString();
      ASSERT_EQ(records.SaveRun(*id, 1, MakeRun(TestId::kLahy, true, false, {40 + i, 2})),
                WriteStatus::kWritten);
      if (i < others) {
        ASSERT_TRUE(records.CloseSession(*id, session.openedAt.addSecs(3600), &error))
            << error.toStdString();
      } else {
        ranked = *id;
      }
    }
    const std::vector<ScoreRank> ranks = RankSession(records, ranked);
    const auto time = std::find_if(ranks.begin(), ranks.end(), [](const ScoreRank& r) {
      return r.score == NormScore::kLahyTime;
    });
    ASSERT_NE(time, ranks.end());
    EXPECT_EQ(time->group.size, others);
    EXPECT_EQ(time->percent.has_value(), others >= kMinimumNormGroup);
    if (others < kMinimumNormGroup) {
      EXPECT_TRUE(
          time->Text().startsWith(QStringLiteral("Norme locale indisponible (n = 29 < 30)")))
          << time->Text().toStdString();
    } else {
      EXPECT_DOUBLE_EQ(*time->percent, 0.0) << "the slowest of the group";
    }
  }
}

// Goes through the limits: nobody worse gives 0, everybody worse gives 100, and a group wholly
// tied gives 50. In the mixed case, 10 worse and half of 4 ties make 12 of 40, or 30. The last row
// is the empty group, which must give 0 and not a division by zero.
TEST(MidRankTest, TiesCountHalf) {
  struct {
    int worse, tied, n;
    double percent;
  } cases[]{{0, 0, 40, 0}, {40, 0, 40, 100}, {10, 4, 40, 30}, {0, 40, 40, 50}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(MidRankPercent(c.worse, c.tied, c.n), c.percent);
  }
}

}  // namespace
}  // namespace condora::console
