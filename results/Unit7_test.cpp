// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The results window, in simulated time.

#include "results/Unit7.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "platform/SimulatedPlatform.h"

namespace condora {
namespace {

// Drives the results window on a simulated clock and reads the texts of its labels. The tests
// deposit scores in the fixture's results, show the window and advance the time; the window picks
// the scores up at its one-second ticks. It is declared last because it holds a reference to the
// results and calls back for the VCM flag, so it must be destroyed before them.
class ResultsWindowTest : public ::testing::Test {
 protected:
  SimulatedPlatform platform_;
  CandidateResults results_;
  bool vcmTaken_ = false;
  TForm7 window_{platform_, results_, [this] { return vcmTaken_; }};
};

TEST_F(ResultsWindowTest, FirstVerdictsOneSecondAfterShowing) {
  results_.DepositChronoscope(250, 5);
  results_.DepositLahy(90, 40);
  results_.DepositVoiture(20, 300);
  results_.DepositVcm(4);
  vcmTaken_ = true;
  window_.ShowWindow();
  // One millisecond short of the interval, so the deposited scores must not show yet.
  platform_.Advance(999);
  for (QLabel* label :
       {window_.LabelChronoscope, window_.LabelVCM, window_.LabelVoiture, window_.LabelLahy}) {
    EXPECT_EQ(label->text(), QStringLiteral("..."));
  }
  EXPECT_TRUE(window_.Label5->text().isEmpty());
  platform_.Advance(1);
  EXPECT_EQ(window_.LabelChronoscope->text(), QStringLiteral("Vos reflexes sont CORRECTS."));
  EXPECT_EQ(window_.LabelVCM->text(), QStringLiteral("Votre niveau attentionnel est CORRECT."));
  EXPECT_EQ(window_.LabelVoiture->text(),
            QStringLiteral("Votre niveau en coordination manuelle est CORRECT."));
  EXPECT_EQ(window_.LabelLahy->text(),
            QStringLiteral("Votre niveau en habilete manuelle est CORRECT."));
  EXPECT_TRUE(window_.Label5->text().startsWith(QStringLiteral("Vos resultats vous permettent")));
  EXPECT_EQ(window_.Label5->width(), 650);
}

TEST_F(ResultsWindowTest, FollowsANewRunWithinASecondAndStopsWhenClosed) {
  window_.ShowWindow();
  platform_.Advance(1000);
  // The tick has run, but a mean and an error count that are both 0 leave the test unclassified.
  EXPECT_EQ(window_.LabelChronoscope->text(), QStringLiteral("..."));
  results_.DepositChronoscope(150, 1);
  platform_.Advance(1000);
  EXPECT_EQ(window_.LabelChronoscope->text(), QStringLiteral("Vos reflexes sont ELEVES."));
  EXPECT_TRUE(window_.Label5->text().isEmpty());  // three tests have no level yet

  // Closing stops the timer, so the new scores below stay unread for five seconds and are picked
  // up one second after the window is shown again.
  window_.close();
  results_.DepositChronoscope(400, 12);
  platform_.Advance(5000);
  EXPECT_EQ(window_.LabelChronoscope->text(), QStringLiteral("Vos reflexes sont ELEVES."));
  window_.ShowWindow();
  platform_.Advance(1000);
  EXPECT_EQ(window_.LabelChronoscope->text(), QStringLiteral("Vos reflexes sont FAIBLES."));
}

TEST_F(ResultsWindowTest, NoVcmVerdictNorConclusionUntilTheVcmTestIsTaken) {
  results_.DepositChronoscope(250, 5);
  results_.DepositLahy(90, 40);
  results_.DepositVoiture(20, 300);
  window_.ShowWindow();
  platform_.Advance(3000);
  EXPECT_EQ(window_.LabelVCM->text(), QStringLiteral("..."));
  EXPECT_TRUE(window_.Label5->text().isEmpty());
  // No VCM score was deposited, so its error count is still 0, which earns the highest level once
  // the flag is set. That fourth level also brings the conclusion.
  vcmTaken_ = true;
  platform_.Advance(1000);
  EXPECT_EQ(window_.LabelVCM->text(), QStringLiteral("Votre niveau attentionnel est ELEVE."));
  EXPECT_FALSE(window_.Label5->text().isEmpty());
}

}  // namespace
}  // namespace condora
