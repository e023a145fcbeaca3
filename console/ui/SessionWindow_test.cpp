// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/SessionWindow.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>

#include <stdexcept>

#include "console/norms/SampleNotes.h"
#include "console/tracking/SessionView.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/LinkRecordings.h"
#include "testsupport/Pump.h"
#include "testsupport/WindowFit.h"

namespace condora::console {
namespace {

TEST(SessionWindowTest, AFinishedSessionShowsEveryTestWithNothingCut) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  Session session;
  session.stationName = QStringLiteral("Poste 1");
  session.examiner = QStringLiteral("M. Martin");
  session.openedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 14), Qt::UTC);
  session.closedAt = session.openedAt.addSecs(1800);
  Candidate candidate;
  candidate.surname = QStringLiteral("Dupont");
  candidate.firstName = QStringLiteral("Marie");
  candidate.birthDate = QDate(1990, 5, 3);
  candidate.fileNumber = QStringLiteral("2024-117");

  SimulatedPlatform platform;
  SessionWindow window(platform, true);
  window.Show(BuildSessionView(session, candidate, DeriveFromRawLog(testsupport::RecordedSession()),
                               false, QString(), true));
  window.show();
  for (const TestPanel& panel : window.panels) {
    EXPECT_TRUE(panel.buttons.empty()) << "a past session cannot drive a station";
    EXPECT_TRUE(panel.scores->isVisible());
    EXPECT_TRUE(panel.verdict->isVisible());
  }
  EXPECT_TRUE(window.panels[size_t(TestId::kChronoscope)].steps->isVisible());
  EXPECT_TRUE(window.conclusion->isVisible());
  EXPECT_EQ(window.closeButton->text(), QStringLiteral("Fermer la fenêtre"));
  window.layout()->activate();
  testsupport::ExpectTextsFit(window);

  // The flags, ranks and history arrive later, the flags in red, and the
  // window makes room for them.
  window.ShowNotesPending();
  EXPECT_TRUE(window.panels[0].norms->text().contains(QStringLiteral("calcul en cours")));
  const std::array<TestNotes, 4> notes = LongestNotes();
  int told = 0;
  window.onNotes = [&](const std::array<TestNotes, 4>&) { ++told; };
  window.ShowNotes(notes);
  EXPECT_EQ(told, 1);
  const QString lahy = window.panels[size_t(TestId::kLahy)].norms->text();
  EXPECT_TRUE(lahy.contains(QStringLiteral("color:#c00000")));
  EXPECT_TRUE(lahy.contains(QStringLiteral("hors du tracé")));
  EXPECT_FALSE(window.panels[0].norms->text().contains(QStringLiteral("color:#c00000")));
  testsupport::ExpectTextsFit(window);
  QLocale::setDefault(QLocale::c());
}

TEST(SessionWindowTest, ALiveSessionHasEveryCommandAndSendsItsWord) {
  SimulatedPlatform platform;
  SessionWindow window(platform, false);
  std::vector<Command> sent;
  window.onCommand = [&](Command c) { sent.push_back(c); };
  Session session;
  session.openedAt = QDateTime::currentDateTimeUtc();
  window.Show(BuildSessionView(session, std::nullopt, SessionDerivation(), true, QString(), false));
  window.show();
  size_t buttons = 0;
  for (const TestPanel& panel : window.panels) {
    for (QPushButton* b : panel.buttons) {
      ++buttons;
      // A stray Space or Enter must never send a word again.
      EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->text().toStdString();
      b->click();
    }
  }
  // Every word but the new candidate's, which opening the session sends,
  // and the question every connection sends.
  EXPECT_EQ(buttons, kCommandWords.size() - 2);
  EXPECT_EQ(sent.size(), kCommandWords.size() - 2);
  // The exit sound's button says whether the sound is on.
  const auto soundButton = [&] {
    for (QPushButton* b : window.panels[size_t(TestId::kCoordination)].buttons) {
      if (b->text().startsWith(QStringLiteral("Son des sorties"))) {
        return b->text();
      }
    }
    return QString();
  };
  EXPECT_EQ(soundButton(), QStringLiteral("Son des sorties : activé"));
  SessionView muted =
      BuildSessionView(session, std::nullopt, SessionDerivation(), true, QString(), false);
  muted.exitSoundOn = false;
  window.Show(muted);
  EXPECT_EQ(soundButton(), QStringLiteral("Son des sorties : coupé"));
  EXPECT_EQ(window.closeButton->text(), QStringLiteral("Clore la séance"));
  // What a handler throws reaches the error box; the window carries on.
  window.onCommand = [](Command) { throw std::runtime_error("Envoi impossible"); };
  window.panels[0].buttons[0]->click();
  EXPECT_EQ(platform.recorder().errors, std::vector<QString>{QStringLiteral("Envoi impossible")});
  testsupport::ExpectTextsFit(window);
}

// A session another console opened is followed, not owned: no remarks to
// write, and the window's button closes the window, not the session.
TEST(SessionWindowTest, AFollowedSessionOffersNeitherRemarksNorClosing) {
  SimulatedPlatform platform;
  SessionWindow window(platform, false);
  Session session;
  session.openedAt = QDateTime::currentDateTimeUtc();
  window.Show(BuildSessionView(session, std::nullopt, SessionDerivation(), true, QString(), false));
  window.SetRemarks(QStringLiteral("calme"));
  window.remarks->setPlainText(QStringLiteral("tapé ici"));
  window.show();
  window.SetFollowing(true);
  EXPECT_FALSE(window.remarks->isVisible());
  EXPECT_FALSE(window.saveRemarks->isVisible());
  EXPECT_FALSE(window.RemarksChanged()) << "nothing to save with the session";
  EXPECT_EQ(window.closeButton->text(), QStringLiteral("Fermer la fenêtre"));
  window.layout()->activate();
  testsupport::ExpectTextsFit(window);
  window.SetFollowing(false);
  EXPECT_TRUE(window.remarks->isVisible());
  EXPECT_EQ(window.closeButton->text(), QStringLiteral("Clore la séance"));
}

// A refused message is named beside its test, wrapped, with nothing cut.
TEST(SessionWindowTest, ARefusedMessageIsNamedWithNothingCut) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  std::vector<RawEntry> entries = testsupport::RecordedSession();
  RawEntry hostile = entries.back();
  hostile.bytes = "vcm;2147483647;2147483647;0;chrononext;999999999/1000000000;Son;";
  entries.push_back(hostile);
  Session session;
  session.stationName = QStringLiteral("Poste 1");
  session.openedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 14), Qt::UTC);
  SimulatedPlatform platform;
  SessionWindow window(platform, false);
  window.Show(
      BuildSessionView(session, std::nullopt, DeriveFromRawLog(entries), true, QString(), false));
  window.resize(1000, 700);
  window.show();
  const QLabel* vcm = window.panels[size_t(TestId::kVcm)].note;
  EXPECT_TRUE(vcm->isVisible());
  EXPECT_TRUE(vcm->text().contains(QStringLiteral("vcm;2147483647;2147483647;0;")));
  EXPECT_TRUE(window.panels[size_t(TestId::kChronoscope)].note->text().contains(
      QStringLiteral("999999999/1000000000")));
  testsupport::ExpectTextsFit(window);
  QLocale::setDefault(QLocale::c());
}

// A window out of sight lets go of the image it is drawn into, and is
// drawn whole again when it comes back.
TEST(SessionWindowTest, AWindowOutOfSightLetsGoOfItsImageAndIsDrawnAgainWhole) {
  SimulatedPlatform platform;
  SessionWindow window(platform, false);
  window.resize(SessionWindow::kDefaultSize);
  const auto drawnWhole = [&] {
    return window.backingStore() != nullptr && window.backingStore()->size() == window.size();
  };
  window.show();
  ASSERT_TRUE(testsupport::PumpUntil(drawnWhole));
  window.hide();
  EXPECT_LT(window.backingStore()->size().width() * window.backingStore()->size().height(),
            window.width() * window.height() / 100);
  window.show();
  EXPECT_TRUE(testsupport::PumpUntil(drawnWhole));
}

}  // namespace
}  // namespace condora::console
