// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The result messages, formatted under a French locale: points, not commas.

#include "link/Messages.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cstdio>

namespace condora {
namespace {

// Runs the formatting code with both the C locale and Qt's default locale set to French, so a
// formatter that follows either one prints a comma and fails the comparison. SetUp saves both
// locales, switches them and proves the switch; TearDown puts them back for later tests. The
// rounding checks need no locale and run outside the fixture.
class FrenchLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    previousQt_ = QLocale();
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that old points to.
    previousC_ = old ? old : "C";
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
#ifdef Q_OS_WIN
    // Windows names its locales otherwise.
    const char* names[] = {"French_France.1252", "fr-FR"};
#else
    const char* names[] = {"fr_FR.UTF-8"};
#endif
    const char* set = nullptr;
    for (const char* name : names) {
      // The first name the system accepts wins; later ones are not tried.
      if (set == nullptr) {
        set = std::setlocale(LC_ALL, name);
      }
    }
    // A fatal failure here skips the test body but still runs TearDown, so both saved locales must
    // be set before this point.
    ASSERT_NE(set, nullptr) << "no French C locale: run scripts/install-deps.sh";
    // The locale must really be in force, or the test proves nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50");
    ASSERT_EQ(QLocale().toString(1.5, 'f', 2), QStringLiteral("1,50"));
  }
  void TearDown() override {
    std::setlocale(LC_ALL, previousC_.c_str());
    QLocale::setDefault(previousQt_);
  }

 private:
  QLocale previousQt_;
  std::string previousC_;
};

// 0.005 is stored just above its decimal value, so it rounds up to 0.01.
TEST_F(FrenchLocale, MessagesUseAPointAndTheirExactFraming) {
  const struct {
    QByteArray actual;
    const char* expected;
  } cases[] = {
      {VoitureMessage(250, 0, 250, 1, 0, 1), "voiture;250.00;0.00;250.00;1;0;1;"},
      {VoitureMessage(666.6666, 1000.0 / 3, 0.005, 3, 12, 15),
       "voiture;666.67;333.33;0.01;3;12;15;"},
      {VtrFinMessage(), "vtrfin"},
      {ChronoNextMessage(5, 17, QStringLiteral("Son")), "chrononext;5/17;Son;"},
      {ChronoNextMessage(17, 17, QStringLiteral("-")), "chrononext;17/17;-;"},
      {ChronoscopeStatsMessage(1, 0, 0, 0, 0, 0), "chronoscope1;0.00;0.00;0;0;0;"},
      {ChronoscopeStatsMessage(2, 345.678f, 12.5f, 1, 2, 3), "chronoscope2;345.68;12.50;1;2;3;"},
      {FinishChronoMessage(), "finishchrono1"},
      {VcmMessage(2, 1, 47), "vcm;2;1;47;"},
      {LahyMessage(3, 1.2f, 0.4f, 61.3f), "lahy;3;1.20;0.40;61.30;"},
      {LahFinMessage(), "lahfin;"},
      {LinkTestMessage(), "Ha que"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, QByteArray(c.expected));
  }
}

TEST(FixedTwoTest, RoundsAsPrintfDoes) {
  // The value's exact binary expansion decides, as for "%.2f".
  EXPECT_EQ(FixedTwo(0.125), "0.12");
  // 0.125 and 0.375 are exact ties and go to the even digit, 0.12 and 0.38; 2.675 is stored
  // slightly below its decimal value and gives 2.67.
  EXPECT_EQ(FixedTwo(0.375), "0.38");
  EXPECT_EQ(FixedTwo(2.675), "2.67");
  EXPECT_EQ(FixedTwo(-1.5), "-1.50");
  EXPECT_EQ(FixedTwo(1e6), "1000000.00");
}

}  // namespace
}  // namespace condora
