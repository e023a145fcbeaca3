// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/Bands.h"

#include <gtest/gtest.h>

namespace condora::console {
namespace {

// The age is taken on the session's date: a birthday on that very day
// counts, the day before does not; 29 February is passed on 1 March.
TEST(BandsTest, AgeBandOnTheSessionDate) {
  struct {
    QDate birth, on;
    AgeBand band;
  } cases[]{
      {QDate(2008, 3, 4), QDate(2026, 3, 3), AgeBand::kNone},
      {QDate(2008, 3, 4), QDate(2026, 3, 4), AgeBand::k18To24},
      {QDate(2001, 3, 4), QDate(2026, 3, 3), AgeBand::k18To24},
      {QDate(2001, 3, 4), QDate(2026, 3, 4), AgeBand::k25To44},
      {QDate(1981, 12, 31), QDate(2026, 12, 30), AgeBand::k25To44},
      {QDate(1981, 12, 31), QDate(2026, 12, 31), AgeBand::k45To64},
      {QDate(1961, 6, 1), QDate(2026, 6, 1), AgeBand::k65Up},
      {QDate(1964, 2, 29), QDate(2029, 2, 28), AgeBand::k45To64},
      {QDate(1964, 2, 29), QDate(2029, 3, 1), AgeBand::k65Up},
      {QDate(), QDate(2026, 1, 1), AgeBand::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgeBandOf(c.birth, c.on), c.band) << c.birth.toString(Qt::ISODate).toStdString()
                                                << " " << c.on.toString(Qt::ISODate).toStdString();
  }
  EXPECT_EQ(LicenceGroupOf(Categories::kLight), LicenceGroup::kLight);
  EXPECT_EQ(LicenceGroupOf(Categories::kBoth), LicenceGroup::kHeavy);
}

}  // namespace
}  // namespace condora::console
