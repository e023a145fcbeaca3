// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The station's results window, the console's replay of the same rules and
// the candidate's report give one verdict for each run, fed the same run:
// the station's own test windows play it on simulated time, the console
// derives it from the messages they sent, the report from the console's runs.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <functional>

#include "console/Derivation.h"
#include "console/report/ReportContent.h"
#include "console/report/SessionSource.h"
#include "link/MessageSink.h"
#include "platform/SimulatedPlatform.h"
#include "results/Unit7.h"
#include "tests/chronoscope/Chronoscope.h"
#include "tests/coordination/Voiture.h"
#include "tests/vcm/Unit5.h"
#include "tests/vcm/VcmSeries.h"
#include "widgetkit/PictureBox.h"

namespace condora {
namespace {

// The station's windows that the cases use, and what they sent.
struct Station {
  // Members are built in the order declared, and the later ones need the earlier: the context
  // takes the platform, link and results, and the test windows take the context. Reordering them
  // would hand out objects not yet constructed.
  SimulatedPlatform platform;
  RecordingSink link;
  CandidateResults results;
  TestContext context{platform, link, results, [] {}};
  TForm4 chronoscope{context};
  TForm2 coordination{context};
  TForm5 vcm{context};
  // Reads VCMTaken when the window asks for it, not when the station is built and no test has been
  // run.
  TForm7 window{platform, results, [this] { return vcm.VCMTaken; }};
};

struct Verdicts {
  QString station, console, report;
};

// Plays the run once on the station, then feeds the recorded messages to the console's derivation
// and the derived runs to the report. The three verdicts come back unjudged, so the caller can
// tell which one differs.
Verdicts Play(console::TestId test, const QByteArray& startWord,
              const std::function<void(Station&)>& play) {
  Station s;
  play(s);
  Verdicts out;
  s.window.ShowWindow();
  s.platform.Advance(1100);  // the results window's tick
  // Indexed by the TestId value, so the labels must stand in the order of that enum; the console's
  // verdicts and the report's tests are indexed the same way.
  const std::array<QLabel*, 4> labels{s.window.LabelChronoscope, s.window.LabelVCM,
                                      s.window.LabelVoiture, s.window.LabelLahy};
  out.station = labels[size_t(test)]->text();

  console::SessionDerivation derivation;
  // The sink holds only what the station sent, so the command that started the run has to be
  // supplied by hand, ahead of the messages.
  derivation.OnCommand(startWord, 0);
  MessageReader reader;
  // These times are made up: the messages follow one another 10 ms apart, the third at 20,
  // whatever the simulated clock said.
  std::int64_t at = 0;
  for (const QByteArray& message : s.link.sent) {
    reader.Feed(message, std::chrono::milliseconds(at));
    // One chunk fed to the reader need not be exactly one message, so whatever is complete is
    // taken, all with the chunk's time.
    for (const LinkMessage& m : reader.Take()) {
      derivation.OnMessage(m, at);
    }
    at += 10;
  }
  out.console = derivation.Interpret().verdicts[size_t(test)];

  console::Session session;
  session.id = 1;
  session.stationName = QStringLiteral("Poste 1");
  session.openedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  console::Candidate candidate;
  candidate.surname = QStringLiteral("Dupont");
  candidate.firstName = QStringLiteral("Marie");
  std::vector<console::StoredRun> runs;
  for (size_t i = 0; i < derivation.runs().size(); ++i) {
    // Numbered from 1, not from the index: the first run gets 1, the second 2.
    runs.push_back({qint64(i + 1), 1, int(i + 1), derivation.runs()[i], {}});
  }
  const report::ReportContent r =
      report::BuildReport(report::MakeSessionData(session, candidate, runs, {}));
  out.report = r.tests[size_t(test)].verdict;
  return out;
}

TEST(VerdictAgreementTest, StationConsoleAndReportGiveOneVerdict) {
  struct Case {
    const char* name;
    console::TestId test;
    QByteArray startWord;
    std::function<void(Station&)> play;
    QString verdict;
  };
  const std::vector<Case> cases{
      {"a chronoscope run never answered", console::TestId::kChronoscope, "gochronoscope1",
       [](Station& s) {
         s.chronoscope.StartRun(1);
         s.platform.Advance(70000);
         // An ASSERT inside this lambda leaves only the lambda: Play() goes on and the verdicts
         // are still compared.
         ASSERT_EQ(s.results.ChronoscopeErrors(), 17);
       },
       QStringLiteral("Vos reflexes sont FAIBLES.")},
      {"a coordination run with no exit", console::TestId::kCoordination, "govoiture",
       [](Station& s) {
         s.coordination.StartRun();
         s.platform.Advance(51000);
         // The end message being the last one sent shows that the run finished by itself within
         // the simulated 51 seconds.
         ASSERT_EQ(s.link.sent.back(), QByteArray("vtrfin"));
       },
       QStringLiteral("Votre niveau en coordination manuelle est ELEVE.")},
      {"a VCM series started by the examiner, no box ever ticked", console::TestId::kVcm, "govcm",
       [](Station& s) {
         s.vcm.StartRun();
         for (int q = 0; q < 5; ++q) {
           // Goes through all the delays of one question and 10 ms beyond, so the click comes
           // after the panel's delay has run out.
           s.platform.Advance(vcm::kWarningMs + vcm::kBlankMs + vcm::kExposureMs +
                              vcm::kPanelDelayMs + 10);
           s.vcm.Button2->click();
         }
         ASSERT_TRUE(s.vcm.FinImage->isVisibleTo(&s.vcm)) << "the series did not end";
       },
       QStringLiteral("Votre niveau attentionnel est FAIBLE.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdicts v = Play(c.test, c.startWord, c.play);
    // Each verdict is compared with the expected text and not just with the others: three that
    // agree on a wrong one fail too.
    EXPECT_EQ(v.station, c.verdict);
    EXPECT_EQ(v.console, c.verdict);
    EXPECT_EQ(v.report, c.verdict);
  }
}

}  // namespace
}  // namespace condora
