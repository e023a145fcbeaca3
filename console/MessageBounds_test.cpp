// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/MessageBounds.h"

#include <gtest/gtest.h>

#include <limits>

namespace condora::console {
namespace {

// The one message `text` is, cut by the reader as the console cuts a
// station's bytes.
LinkMessage Read(const QByteArray& text) {
  MessageReader reader;
  reader.Feed(text, {});
  reader.Finish();
  std::vector<LinkMessage> messages = reader.Take();
  EXPECT_EQ(messages.size(), 1u) << text.toStdString();
  return messages.empty() ? LinkMessage() : messages.front();
}

// Each kind's figures at their edges: what a station can send passes, one
// past fails, and the reason names the figure; the sums a station keeps
// must add up.
TEST(MessageBoundsTest, FiguresOutsideWhatAStationSendsAreNamed) {
  struct Case {
    const char* text;
    const char* reason;  // nullptr: within bounds
  };
  const Case cases[] = {
      {"chrononext;17/17;Voyant;", nullptr},
      {"chrononext;0/17;Voyant;", "étape 0/17"},
      {"chrononext;18/17;Voyant;", "étape 18/17"},
      {"chrononext;3/18;Voyant;", "le programme a 17 étapes"},
      {"chronoscope1;1000.00;0.00;9;8;17;", nullptr},
      {"chronoscope2;1000.01;0.00;0;0;0;", "moyenne 1000.01 hors de [0 ; 1000]"},
      {"chronoscope1;250.00;-1.00;0;0;0;", "écart type -1.00"},
      {"chronoscope1;250.00;0.00;9;9;17;", "pour 9 touches fausses et 9 oublis sur 17 étapes"},
      {"chronoscope1;250.00;0.00;1;1;5;", "erreurs 5 pour 1 touches fausses"},
      {"voiture;10.00;20.00;15.00;3;4;7;", nullptr},
      {"voiture;10.00;20.00;15.00;3;4;8;", "8 sorties en tout pour 3 et 4"},
      {"voiture;10.00;20.00;15.00;100001;0;100001;", "sorties voiture 1 100001"},
      {"vcm;25;25;86400;", nullptr},
      {"vcm;26;0;47;", "erreurs 26 hors de [0 ; 25]"},
      {"vcm;2;3;47;", "omissions 3 hors de [0 ; 2]"},
      {"vcm;99999999999;0;47;", "erreurs 99999999999"},
      {"vcm;2;1;86401;", "durée 86401"},
      {"lahy;1000000;0.00;0.00;1000000.00;", nullptr},
      {"lahy;3;0.50;0.20;1000000.10;", "temps total 1000000.10"},
      {"lahy;-1;0.50;0.20;3.00;", "erreurs -1"},
      {"vtrfin", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<QString> reason = OutOfBounds(Read(c.text));
    if (c.reason == nullptr) {
      EXPECT_FALSE(reason) << reason->toStdString();
    } else {
      ASSERT_TRUE(reason);
      EXPECT_TRUE(reason->contains(QString::fromUtf8(c.reason))) << reason->toStdString();
    }
  }
}

// The progress of a step is read whatever its figures, within int, and said
// plausible only for a step of the programme's.
TEST(MessageBoundsTest, ProgressIsReadWhateverItsFiguresAndJudgedApart) {
  const std::optional<ChronoProgress> huge = ProgressOf(Read("chrononext;99999999999/17;Voyant;"));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->step, std::numeric_limits<int>::max());
  EXPECT_EQ(huge->count, 17);
  EXPECT_FALSE(PlausibleProgress(Read("chrononext;99999999999/17;Voyant;")));
  const std::optional<ChronoProgress> fine = PlausibleProgress(Read("chrononext;4/17;Voyant;"));
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->step, 4);
  EXPECT_FALSE(ProgressOf(Read("vcm;2;1;47;")));
}

}  // namespace
}  // namespace condora::console
