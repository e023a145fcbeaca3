// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/tracking/SessionView.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

#include "console/Wording.h"
#include "testsupport/LinkRecordings.h"

namespace condora::console {
namespace {

using testsupport::RecordedSession;

class SessionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An English system: the view writes French all the same.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral("."));
    session_.id = 4;
    session_.examiner = QStringLiteral("M. Martin");
    session_.stationName = QStringLiteral("Poste 1");
    session_.openedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 14), Qt::UTC);
    candidate_.surname = QStringLiteral("Dupont");
    candidate_.firstName = QStringLiteral("Marie");
    candidate_.birthDate = QDate(1990, 5, 3);
    candidate_.fileNumber = QStringLiteral("2024-117");
    candidate_.categories = Categories::kBoth;
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  Session session_;
  Candidate candidate_;
};

// A whole session of real runs: every test has its scores, level and
// verdict, the conclusion is there, and the figures of runs that are over
// are not shown as current.
TEST_F(SessionViewTest, AWholeSessionShowsEveryTestsScoresVerdictsAndTheConclusion) {
  const SessionDerivation derivation = DeriveFromRawLog(RecordedSession());
  const SessionView view =
      BuildSessionView(session_, candidate_, derivation, true, QString(), true);
  EXPECT_EQ(view.candidate, QStringLiteral("DUPONT Marie, né(e) le 03/05/1990, dossier 2024-117"));
  EXPECT_EQ(view.categories, QStringLiteral("Permis : véhicules légers et lourds"));
  for (TestId test : kAllTests) {
    const TestView& t = view.tests[size_t(test)];
    SCOPED_TRACE(TestName(test).toStdString());
    EXPECT_FALSE(t.scores.isEmpty());
    EXPECT_FALSE(t.level.isEmpty());
    EXPECT_FALSE(t.verdict.isEmpty());
    EXPECT_FALSE(t.liveIsCurrent);
  }
  const TestView& chrono = view.tests[size_t(TestId::kChronoscope)];
  EXPECT_EQ(chrono.scores, QStringLiteral("Moyenne : 219 ms · erreurs : 2"));
  EXPECT_TRUE(chrono.steps.contains(QStringLiteral("3 : mauvaise touche")));
  EXPECT_TRUE(chrono.steps.contains(QStringLiteral("5 : omission")));
  EXPECT_FALSE(chrono.steps.contains(QStringLiteral("non reçu")));
  EXPECT_TRUE(chrono.otherRuns.isEmpty());
  EXPECT_TRUE(chrono.steps.contains(QStringLiteral("1 : 212 ms")));
  EXPECT_TRUE(chrono.live.contains(QStringLiteral("(terminé)")));
  EXPECT_FALSE(view.conclusion.isEmpty());
  const QString lahy = view.tests[size_t(TestId::kLahy)].scores;
  EXPECT_TRUE(lahy.contains(QRegularExpression(QStringLiteral("\\d,\\d\\d u \\(\\d+,\\d s\\)"))))
      << lahy.toStdString();
  EXPECT_FALSE(lahy.contains(QRegularExpression(QStringLiteral("\\d\\.\\d"))))
      << lahy.toStdString();
}

// A second chronoscope run whose step-8 read never arrived: the earlier run
// is listed with its figures, the steps with no figure are said as such.
TEST_F(SessionViewTest, EarlierRunsAreListedAndStepsThatNeverArrivedAreSaid) {
  std::vector<RawEntry> entries = RecordedSession({"chronoscope.link", "chronoscope.link"});
  const auto isStart = [](const RawEntry& e) { return e.bytes == "gochronoscope1"; };
  const auto first = std::find_if(entries.begin(), entries.end(), isStart);
  const auto second = std::find_if(first + 1, entries.end(), isStart);
  ASSERT_NE(second, entries.end());
  // The read of "chrononext;8/17" and the statistics that came with it.
  const auto lost = std::find_if(second, entries.end(), [](const RawEntry& e) {
    return e.bytes.startsWith("chrononext;8/17");
  });
  ASSERT_NE(lost, entries.end());
  entries.erase(lost, lost + 2);

  const SessionDerivation derivation = DeriveFromRawLog(entries);
  const SessionView view =
      BuildSessionView(session_, candidate_, derivation, false, QString(), true);
  const TestView& chrono = view.tests[size_t(TestId::kChronoscope)];
  ASSERT_EQ(chrono.otherRuns.size(), 1);
  // Listed by when it began, and said so.
  const QString began = QDateTime::fromMSecsSinceEpoch(derivation.runs()[0].startedMs, Qt::UTC)
                            .toLocalTime()
                            .toString(QStringLiteral("HH:mm"));
  EXPECT_TRUE(chrono.otherRuns[0].startsWith(QStringLiteral("Passage n° 1 commencé à ") + began))
      << chrono.otherRuns[0].toStdString();
  EXPECT_TRUE(chrono.otherRuns[0].endsWith(QStringLiteral(
      " (terminé, remplacé par un passage suivant) : Moyenne : 219 ms · erreurs : 2")))
      << chrono.otherRuns[0].toStdString();
  EXPECT_TRUE(chrono.steps.contains(QStringLiteral("7 : non reçu · 8 : non reçu · 9 : ")))
      << chrono.steps.toStdString();
  EXPECT_TRUE(chrono.steps.contains(QStringLiteral("17 : ")));
}

// A run in progress shows its figures as current only while its messages
// keep coming.
TEST_F(SessionViewTest, ARunInProgressIsCurrentOnlyWhileItsMessagesCome) {
  std::vector<RawEntry> entries = RecordedSession();
  entries.resize(8);  // the chronoscope's first steps
  const SessionDerivation derivation = DeriveFromRawLog(entries);
  const SessionView current =
      BuildSessionView(session_, candidate_, derivation, true, QString(), false);
  const TestView& live = current.tests[size_t(TestId::kChronoscope)];
  EXPECT_TRUE(live.liveIsCurrent);
  EXPECT_TRUE(live.live.startsWith(QStringLiteral("Stimulus 3/17 · moyenne 214,86 ms")))
      << live.live.toStdString();
  EXPECT_TRUE(live.scores.isEmpty());

  const SessionView late =
      BuildSessionView(session_, candidate_, derivation, false, QStringLiteral("!"), false);
  EXPECT_FALSE(late.tests[size_t(TestId::kChronoscope)].liveIsCurrent);
  EXPECT_TRUE(late.tests[size_t(TestId::kChronoscope)].live.endsWith(
      QStringLiteral("derniers chiffres reçus, pas à jour")));
  EXPECT_EQ(late.warning, QStringLiteral("!"));
}

// A message whose figures no station can send is named where the examiner
// looks: beside its test when it has a run, in the warning when it has none;
// the test shows no score from it.
TEST_F(SessionViewTest, ARefusedMessageIsNamedAndScoresNothing) {
  SessionDerivation derivation;
  derivation.OnCommand("govcm", 0);
  MessageReader reader;
  reader.Feed("vcm;2147483647;2147483647;0;lahy;1;1.00;1.00;-5.00;",
              std::chrono::milliseconds(1000));
  for (const LinkMessage& m : reader.Take()) derivation.OnMessage(m, 1000);
  const SessionView view =
      BuildSessionView(session_, candidate_, derivation, true, QString(), false);
  const TestView& vcm = view.tests[size_t(TestId::kVcm)];
  EXPECT_TRUE(vcm.scores.isEmpty());
  EXPECT_TRUE(vcm.verdict.isEmpty());
  EXPECT_TRUE(vcm.note.contains(QStringLiteral("« vcm;2147483647;2147483647;0; »")))
      << vcm.note.toStdString();
  EXPECT_TRUE(view.warning.contains(QStringLiteral("« lahy;1;1.00;1.00;-5.00; »")))
      << view.warning.toStdString();
  EXPECT_TRUE(view.tests[size_t(TestId::kLahy)].scores.isEmpty());
}

// In a closed session, each run that did not complete says how it ended in
// the words of the report: a Lahy window closed mid-run, a coordination run
// still under way at the close.
TEST_F(SessionViewTest, AClosedSessionSaysHowEachUnfinishedRunEnded) {
  std::vector<RawEntry> log;
  const auto add = [&](RawEntry::Direction direction, const QByteArray& bytes, std::int64_t at) {
    RawEntry e;
    e.stationName = session_.stationName;
    e.sessionId = session_.id;
    e.direction = direction;
    e.atMs = session_.openedAt.toMSecsSinceEpoch() + at;
    e.bytes = bytes;
    log.push_back(e);
  };
  add(RawEntry::Direction::kSent, "golahy", 1000);
  add(RawEntry::Direction::kSent, "closelahy", 5000);
  add(RawEntry::Direction::kSent, "govoiture", 6000);
  add(RawEntry::Direction::kReceived, "voiture;0.00;0.00;0.00;0;0;0;", 7000);
  Session closed = session_;
  closed.closedAt = session_.openedAt.addSecs(10);
  const SessionView view =
      BuildSessionView(closed, candidate_, DeriveSession(closed, {}, log), false, QString(), true);
  EXPECT_EQ(view.tests[size_t(TestId::kLahy)].live,
            QStringLiteral("Arrêté avant la fin, non noté"));
  EXPECT_TRUE(view.tests[size_t(TestId::kCoordination)].live.endsWith(
      u'(' + RunStateText(RunState::kInterrupted, false) + u')'))
      << view.tests[size_t(TestId::kCoordination)].live.toStdString();
}

}  // namespace
}  // namespace condora::console
