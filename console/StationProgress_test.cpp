// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/StationProgress.h"

#include <gtest/gtest.h>

#include "console/LinkRecording.h"
#include "link/MessageReader.h"
#include "link/Messages.h"
#include "testsupport/Files.h"

namespace condora::console {
namespace {

// Plays a recording into the progress of one station, up to `untilMs` after
// its start; returns the time of the last entry played.
std::int64_t Play(StationProgress& p, const char* name, std::int64_t untilMs) {
  const QByteArray text =
      testsupport::ReadBytes(QStringLiteral(CONDORA_SOURCE_DIR) +
                             QStringLiteral("/console/fixtures/") + QString::fromLatin1(name));
  QString error;
  const std::optional<std::vector<RawEntry>> entries = ParseLinkRecording(text, 0, &error);
  EXPECT_TRUE(entries) << error.toStdString();
  MessageReader reader;
  std::int64_t last = 0;
  for (const RawEntry& e : entries.value_or(std::vector<RawEntry>{})) {
    if (e.atMs > untilMs) break;
    last = e.atMs;
    if (e.direction == RawEntry::Direction::kSent) {
      p.OnCommandSent(e.bytes, e.atMs);
      continue;
    }
    reader.Feed(e.bytes, std::chrono::milliseconds(e.atMs));
    for (const LinkMessage& m : reader.Take()) p.OnMessage(m, e.atMs);
  }
  return last;
}

TEST(StationProgress, TextsAlongRealRuns) {
  struct Case {
    const char* recording;
    std::int64_t atMs;
    const char* text;
  };
  const std::vector<Case> cases{
      {"chronoscope.link", 0, "Fenêtre Chronoscope ouverte, aucun passage en cours"},
      {"chronoscope.link", 100, "Chronoscope : démarrage"},
      {"chronoscope.link", 3400, "Chronoscope : stimulus 1/17"},
      {"chronoscope.link", 17000, "Chronoscope : stimulus 5/17"},
      {"chronoscope.link", 59250, "Chronoscope : fin du test"},
      {"chronoscope.link", 70000, "Chronoscope terminé · fenêtre ouverte"},
      {"vcm.link", 1000, "VCM en cours"},
      {"vcm.link", 40000, "VCM terminé · fenêtre ouverte"},
      {"coordination.link", 500, "Coordination : démarrage"},
      {"coordination.link", 23100, "Coordination : 23 s"},
      {"coordination.link", 60000, "Coordination terminée · fenêtre ouverte"},
      {"lahy.link", 1000, "Lahy en cours"},
      {"lahy.link", 5000, "Lahy terminé · fenêtre ouverte"},
  };
  for (const Case& c : cases) {
    StationProgress p(QStringLiteral("Poste 1"));
    p.OnConnected(0);
    const std::int64_t last = Play(p, c.recording, c.atMs);
    EXPECT_EQ(p.Text(), QString::fromUtf8(c.text)) << c.recording << " at " << c.atMs;
    // Along a run whose messages come as due, nothing is stale.
    EXPECT_TRUE(p.FiguresCurrent(last)) << c.recording << " at " << c.atMs;
    EXPECT_FALSE(p.Warning(last)) << c.recording << " at " << c.atMs;
  }
}

// A start that brings nothing (another console holds the station's messages):
// a warning in French that says what to do, and the figures shown as old.
TEST(StationProgress, AStartWithNoAnswerWarns) {
  struct Case {
    const char* word;
    std::int64_t dueMs;
  };
  for (const Case& c :
       {Case{"gochronoscope1", 2000}, Case{"govoiture", 3000}, Case{"testvoiture", 3000}}) {
    StationProgress p(QStringLiteral("Poste 3"));
    p.OnConnected(0);
    p.OnCommandSent(c.word, 10'000);
    EXPECT_EQ(FirstMessageDueMs(*MatchCommand(c.word)), c.dueMs);
    EXPECT_EQ(p.NextDeadlineMs(10'000), 10'000 + c.dueMs);
    EXPECT_FALSE(p.Warning(10'000 + c.dueMs - 1)) << c.word;
    EXPECT_TRUE(p.FiguresCurrent(10'000 + c.dueMs - 1)) << c.word;
    const std::optional<QString> warning = p.Warning(10'000 + c.dueMs);
    ASSERT_TRUE(warning) << c.word;
    EXPECT_TRUE(warning->contains(QStringLiteral("« Poste 3 »")));
    EXPECT_TRUE(warning->contains(QString::fromLatin1(c.word)));
    EXPECT_FALSE(warning->contains(QStringLiteral("reconnectez")))
        << "a station serves one console: nothing to gain by reconnecting others";
    EXPECT_FALSE(p.FiguresCurrent(10'000 + c.dueMs));
    // Its first message clears it.
    p.OnMessage(LinkMessage{}, 10'000 + c.dueMs + 10);
    EXPECT_FALSE(p.Warning(10'000 + c.dueMs + 10)) << c.word;
  }
  // The VCM and Lahy tests answer only at their end: no time is promised.
  for (const char* word : {"govcm", "golahy", "chronoscope", "closevoiture"}) {
    EXPECT_FALSE(FirstMessageDueMs(*MatchCommand(word))) << word;
    StationProgress p(QStringLiteral("Poste 3"));
    p.OnConnected(0);
    p.OnCommandSent(word, 0);
    EXPECT_FALSE(p.Warning(600'000)) << word;
    EXPECT_FALSE(p.NextDeadlineMs(0)) << word;
  }
}

TEST(StationProgress, ARunThatFallsSilentIsStale) {
  StationProgress p(QStringLiteral("Poste 1"));
  p.OnConnected(0);
  const std::int64_t last = Play(p, "chronoscope.link", 17000);  // step 5 presented
  const std::int64_t silence = *LongestSilenceMs(TestId::kChronoscope);
  EXPECT_EQ(silence, 3000 + 500 + 2000);  // the programme's longest delay is 500 ms
  EXPECT_EQ(p.NextDeadlineMs(last), last + silence);
  EXPECT_TRUE(p.FiguresCurrent(last + silence - 1));
  EXPECT_FALSE(p.FiguresCurrent(last + silence));
  const std::optional<QString> warning = p.Warning(last + silence);
  ASSERT_TRUE(warning);
  EXPECT_TRUE(warning->contains(QStringLiteral("Chronoscope")));
  EXPECT_TRUE(warning->contains(QStringLiteral("plus à jour")));
  // A station lost mid-run: the run is interrupted at once, not left at
  // "stimulus 5/17" for ever, and its figures are never current.
  p.OnDisconnected(last + 1);
  EXPECT_FALSE(p.FiguresCurrent(last + 1));
  EXPECT_EQ(p.Text(), QStringLiteral("Poste déconnecté pendant le test : passation interrompue"));
  EXPECT_EQ(p.derivation().runs().back().state, RunState::kInterrupted);
  EXPECT_FALSE(p.Warning(last + 1));
}

// A station that sends result after result: what the progress keeps stays
// small, and a run in progress behind them is still followed.
TEST(StationProgress, AFloodOfResultsKeepsOnlyRecentRuns) {
  StationProgress p(QStringLiteral("Poste 1"));
  p.OnConnected(0);
  MessageReader reader;
  auto send = [&](const QByteArray& bytes, std::int64_t atMs) {
    reader.Feed(bytes, std::chrono::milliseconds(atMs));
    for (const LinkMessage& m : reader.Take()) p.OnMessage(m, atMs);
  };
  for (int i = 0; i < 5000; ++i) {
    send(VcmMessage(2, 1, i % 90), i);
  }
  EXPECT_LE(p.derivation().runs().size(), 32u);
  const std::optional<int> latest = p.derivation().Latest();
  ASSERT_TRUE(latest);
  EXPECT_EQ(p.derivation().runs()[size_t(*latest)].vcm.seconds, 4999 % 90);
  // Behind them, a run is followed as by a station that sent nothing before.
  StationProgress fresh(QStringLiteral("Poste 1"));
  fresh.OnConnected(0);
  for (StationProgress* q : {&p, &fresh}) {
    q->OnCommandSent("gochronoscope1", 6000);
    MessageReader r;
    r.Feed(ChronoNextMessage(2, 17, QStringLiteral("Son")), std::chrono::milliseconds(6100));
    for (const LinkMessage& m : r.Take()) q->OnMessage(m, 6100);
  }
  EXPECT_EQ(p.Text(), fresh.Text());
  EXPECT_TRUE(p.Text().contains(QStringLiteral("Chronoscope"))) << p.Text().toStdString();
}

TEST(StationProgress, ATrialRunEndsWithItsReports) {
  StationProgress p(QStringLiteral("Poste 1"));
  p.OnConnected(0);
  p.OnCommandSent("testvoiture", 0);
  MessageReader reader;
  for (int s = 1; s <= 30; ++s) {
    reader.Feed(VoitureMessage(0, 0, 0, 0, 0, 0), std::chrono::seconds(s));
    for (const LinkMessage& m : reader.Take()) p.OnMessage(m, s * 1000);
  }
  EXPECT_EQ(p.Text(), QStringLiteral("Coordination (essai) : 30 s"));
  // Its 30 s are over, with room for a last report: ended, even before
  // its reports have been silent long enough to tell.
  const std::int64_t end = *p.NextDeadlineMs(30'000);
  EXPECT_EQ(end, SessionDerivation::kTrialMs + SessionDerivation::kTrialLastReportMs);
  EXPECT_LT(end, 30'000 + SessionDerivation::kTrialSilenceMs);
  EXPECT_FALSE(p.Warning(end)) << "a trial ends without a word: no warning";
  p.Advance(end - 1);
  EXPECT_EQ(p.Text(), QStringLiteral("Coordination (essai) : 30 s"));
  p.Advance(end);
  EXPECT_EQ(p.Text(), QStringLiteral("Coordination : essai terminé · fenêtre ouverte"));
  EXPECT_TRUE(p.FiguresCurrent(end));
  p.OnCommandSent("closevoiture", end);
  EXPECT_EQ(p.Text(), QStringLiteral("Coordination : essai terminé"));
  // The exit sound, on at the start, as the console's words left it.
  EXPECT_TRUE(p.exitSoundOn());
  p.OnCommandSent("soundregulate", end);
  EXPECT_FALSE(p.exitSoundOn());
  p.OnCommandSent("soundregulate", end);
  EXPECT_TRUE(p.exitSoundOn());

  // A trial whose reports never came ends at the same time.
  StationProgress silent(QStringLiteral("Poste 2"));
  silent.OnConnected(0);
  silent.OnCommandSent("testvoiture", 0);
  silent.Advance(end);
  EXPECT_EQ(silent.Text(), QStringLiteral("Coordination : essai terminé · fenêtre ouverte"));
}

}  // namespace
}  // namespace condora::console
