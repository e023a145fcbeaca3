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

#include "console/norms/TestRecords.h"
#include "console/norms/Validity.h"

namespace condora::console {
namespace {

// What the fixture stored, kept beside the records so that the test can work
// out the expected ranks on its own.
struct FixtureRun {
  TestId test;
  bool complete;
  bool flagged;
  Deposit deposit;
};
struct FixtureSession {
  qint64 id = 0;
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

TestRun MakeRun(TestId test, bool complete, bool flagged, const Deposit& d) {
  TestRun run;
  run.test = test;
  run.state = complete ? RunState::kComplete : RunState::kAbandoned;
  if (complete) {
    run.deposit = d;
  }
  switch (test) {
    case TestId::kChronoscope:
      run.chronoscope.mean = d.first + 0.25;
      run.chronoscope.stepCount = 17;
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
        c.birth = first.addYears(-pick(low, high)).addDays(-pick(0, 364));
        c.categories = categories;
        Candidate stored;
        stored.surname = QStringLiteral("Candidat%1").arg(file);
        stored.firstName = QStringLiteral("Test");
        stored.birthDate = c.birth;
        stored.fileNumber = QStringLiteral("N-%1").arg(++file);
        stored.categories = categories;
        QString error;
        c.id = records.AddCandidate(stored, &error).value_or(0);
        ASSERT_NE(c.id, 0) << error.toStdString();
        candidates_.push_back(c);
        const int sessions = pick(1, 3);
        QDate day = first;
        for (int s = 0; s < sessions; ++s) {
          AddSession(records, c, day, s + 1 == sessions && pick(0, 9) == 0, random);
          day = day.addDays(pick(20, 300));
        }
      }
    }
  }

  const FixtureCandidate& CandidateOf(const FixtureSession& s) const {
    return *std::find_if(candidates_.begin(), candidates_.end(),
                         [&](const FixtureCandidate& c) { return c.id == s.candidate; });
  }

  // The age band, worked out by adding years to the birth date.
  static AgeBand BandAt(const QDate& birth, const QDate& on) {
    const auto atLeast = [&](int years) { return birth.addYears(years) <= on; };
    if (!atLeast(18)) return AgeBand::kNone;
    if (!atLeast(25)) return AgeBand::k18To24;
    if (!atLeast(45)) return AgeBand::k25To44;
    return atLeast(65) ? AgeBand::k65Up : AgeBand::k45To64;
  }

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
    const bool heavy = self.categories != Categories::kLight;
    std::map<qint64, const FixtureSession*> latest;
    for (const FixtureSession& s : sessions_) {
      const FixtureRun* r = Retained(s, test);
      if (s.candidate == self.id || !s.closed || !r || r->flagged) continue;
      const FixtureSession*& kept = latest[s.candidate];
      if (!kept || kept->opened < s.opened) kept = &s;
    }
    std::vector<const FixtureSession*> out;
    for (const auto& [id, s] : latest) {
      const FixtureCandidate& c = CandidateOf(*s);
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
    session.stationName = QStringLiteral("Poste %1").arg(c.id);
    session.openedAt = s.opened;
    QString error;
    s.id = records.OpenSession(session, &error).value_or(0);
    ASSERT_NE(s.id, 0) << error.toStdString();
    for (TestId test : kAllTests) {
      if (pick(0, 9) == 0) continue;  // not taken
      const int attempts = pick(0, 4) == 0 ? 2 : 1;
      for (int a = 0; a < attempts; ++a) {
        Deposit d;
        switch (test) {
          case TestId::kChronoscope:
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
        const bool flagged = complete && pick(0, 11) == 0;
        s.runs.push_back({test, complete, flagged, d});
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
    sessions_.push_back(s);
  }
};

// The fixture is built once per database and shared by the tests, which
// only read it.
class LocalNormsTest : public ::testing::TestWithParam<DatabaseTarget::Kind> {
 protected:
  struct Built {
    std::unique_ptr<TestRecords> db;
    NormsFixture fixture;
  };
  static std::map<DatabaseTarget::Kind, Built>& Cache() {
    static std::map<DatabaseTarget::Kind, Built> cache;
    return cache;
  }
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

  Records* records_ = nullptr;
  const NormsFixture* fixture_ = nullptr;
};

// The fixture takes a while to write: one test per database reads it for
// both the ranks and the quantiles.
TEST_P(LocalNormsTest, RanksAndQuantilesMatchAnIndependentSortOfTheGroups) {
  CheckRanks();
  CheckQuantiles();
}

void LocalNormsTest::CheckRanks() {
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
      ASSERT_TRUE(retained);
      const int value =
          IsFirstScore(rank.score) ? retained->deposit.first : retained->deposit.second;
      ASSERT_EQ(rank.value, value);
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
      if (n > 0) {
        EXPECT_EQ(rank.group.from, from);
        EXPECT_EQ(rank.group.to, to);
      }
      ties += tied > 0;
      if (n >= kMinimumNormGroup) {
        ASSERT_TRUE(rank.percent);
        EXPECT_DOUBLE_EQ(*rank.percent, 100.0 * (worse + tied / 2.0) / n);
        EXPECT_TRUE(rank.Text().contains(rank.group.Describe()));
        ++ranked;
      } else {
        EXPECT_FALSE(rank.percent);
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
