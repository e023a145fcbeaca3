// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/ReportSnapshot.h"

#include <gtest/gtest.h>

#include "console/Wording.h"
#include "console/norms/SampleNotes.h"
#include "console/report/ReportContent.h"
#include "console/report/SampleSession.h"

namespace condora::report {
namespace {

// A full session with every kind of field: runs of each test, other runs,
// deposits, notes, remarks added.
SessionData Full() {
  // SampleSession delays step 7 by 48 ms here, and since its clock runs on from step to step,
  // every later progress time is 48 ms later too.
  SessionData s = SampleSession(7, 48);
  s.notes = console::LongestNotes();
  // SampleSession leaves `others` empty, so this copy is its one run: back() here and front() in
  // the tests below name the same element.
  s.others.chronoscope.push_back(*s.chronoscope);
  s.others.chronoscope.back().taken.state = QStringLiteral("arrêté avant la fin, non noté");
  // Step 1 had a reaction of 250 + 11 × 7 = 327 ms. Emptying it tests that a missing value comes
  // back missing, not as 0.
  s.others.chronoscope.back().steps.front().reactionMs.reset();
  s.others.chronoscope.back().steps.front().notReceived = true;
  s.voiture->durationMs.reset();
  s.voiture->taken.flags << QStringLiteral("une voiture est restée hors de la route");
  s.others.chronoscope.back().taken.start = QStringLiteral("reprise — consigne mal comprise");
  // The last test searches the snapshot text for the digits 309 to alter it, so change both
  // together.
  s.deposits = {{Deposit::kChronoscope, 309, 2}, {Deposit::kVcm, 3, 0}};
  s.remarkAdditions.push_back({s.closedAt.addDays(1), QStringLiteral("Revu ; « apte »")});
  return s;
}

// Builds what the records hold after a close. With `issued` left out, issuedAt is a null date,
// which stands for a report not yet given out.
console::StoredReport Stored(const SessionData& s, const QDateTime& issued = {}) {
  console::StoredReport stored;
  stored.sessionId = s.id;
  stored.madeAt = s.closedAt;
  stored.content = SnapshotOf(s);
  stored.pdf = QByteArrayLiteral("%PDF-1.4 made at the close");
  // The digest covers both the content and the PDF, so it is computed once the two are set.
  stored.digest = console::StoredReport::DigestOf(stored.content, stored.pdf);
  stored.issuedAt = issued;
  return stored;
}

// Comparing two snapshots shows that reading loses nothing that was written. A field missing from
// the text would be missing on both sides, hence the direct checks of single values after it.
TEST(ReportSnapshot, ReadsBackEveryFieldItWrote) {
  const SessionData s = Full();
  QString error;
  const std::optional<SessionData> back = SessionFromSnapshot(SnapshotOf(s), &error);
  ASSERT_TRUE(back) << error.toStdString();
  EXPECT_EQ(SnapshotOf(*back), SnapshotOf(s));
  EXPECT_TRUE(ReportDifferences(s, *back).isEmpty());
  EXPECT_FALSE(back->others.chronoscope.front().steps.front().reactionMs);
  EXPECT_FALSE(back->voiture->durationMs);
  EXPECT_EQ(back->voiture->taken.flags, s.voiture->taken.flags);
  EXPECT_EQ(back->others.chronoscope.front().taken.start,
            QStringLiteral("reprise — consigne mal comprise"));
  EXPECT_EQ(back->chronoscope->taken.startedAt, s.chronoscope->taken.startedAt);

  // Text that is not JSON, a version this program does not write and an empty text are all refused
  // with the same French word in the message.
  for (const QByteArray& wrong :
       {QByteArray("not json"), QByteArray("{\"version\": 99}"), QByteArray()}) {
    EXPECT_FALSE(SessionFromSnapshot(wrong, &error)) << wrong.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("illisible")));
  }
}

TEST(ReportSnapshot, SaysWhichPartsTodaysRecordsWouldPrintOtherwise) {
  const SessionData stored = Full();
  // Each edit below touches one part of one test. The first relies on the sample notes holding "n
  // = 142" in their first rank: without it the replace would change nothing and the expected list
  // would be one entry short.
  SessionData today = stored;
  EXPECT_TRUE(ReportDifferences(stored, today).isEmpty());
  (*today.notes)[size_t(console::TestId::kChronoscope)].ranks[0].replace(QStringLiteral("n = 142"),
                                                                         QStringLiteral("n = 141"));
  (*today.notes)[size_t(console::TestId::kLahy)].flags.clear();
  today.vcm->errors = 4;
  // The edits were made to Chronoscope, Lahy, then VCM; the list is expected in the report's
  // order, with VCM before Lahy.
  EXPECT_EQ(ReportDifferences(stored, today),
            (QStringList{QStringLiteral("Chronoscope (temps de réaction) : rangs locaux"),
                         QStringLiteral("VCM (perception visuelle) : scores"),
                         QStringLiteral("Tourneur de Lahy (habileté manuelle) : validité")}));
}

// The first print after the close is the stored report as it was; a later
// one is a duplicate of it, whatever the records now hold, with what they
// would change and the remarks added since.
TEST(ReportSnapshot, TheFirstPrintIsTheOriginalAndLaterOnesDuplicates) {
  // The additions from Full() are cleared so that the report starts with none, which the asStored
  // check needs.
  SessionData atClose = Full();
  atClose.remarkAdditions.clear();
  const QDateTime now = atClose.closedAt.addDays(30);
  SessionData today = atClose;
  QString error;

  // Not yet given out and nothing added: the original, and the stored PDF can serve as it is.
  std::optional<ClosedReport> first = ClosedReportToPrint(Stored(atClose), today, now, &error);
  ASSERT_TRUE(first) << error.toStdString();
  EXPECT_TRUE(first->original);
  EXPECT_TRUE(first->asStored);
  EXPECT_TRUE(BuildReport(first->data).duplicate.isEmpty());

  // Dated one minute before `now`, thus well after the report's madeAt, which is the close 30 days
  // earlier.
  today.remarkAdditions.push_back({now.addSecs(-60), QStringLiteral("Vu le médecin.")});
  (*today.notes)[0].ranks.clear();
  // Today's ranks are gone and a remark was added, yet the report has not been given out: it stays
  // the original, but needs a new drawing.
  const std::optional<ClosedReport> original =
      ClosedReportToPrint(Stored(atClose), today, now, &error);
  ASSERT_TRUE(original);
  EXPECT_TRUE(original->original);
  EXPECT_FALSE(original->asStored) << "a remark was added: the PDF is drawn with its addendum";
  EXPECT_EQ(BuildReport(original->data).addendum.size(), 1u);

  // The same data, now with a report given out the day before: this alone turns the print into a
  // duplicate.
  const std::optional<ClosedReport> again =
      ClosedReportToPrint(Stored(atClose, now.addDays(-1)), today, now, &error);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->original);
  const ReportContent page = BuildReport(again->data);
  EXPECT_TRUE(page.duplicate.startsWith(QStringLiteral("DUPLICATA du rapport établi le ")))
      << page.duplicate.toStdString();
  EXPECT_TRUE(page.duplicate.contains(console::DateTimeText(now)));
  // `today` has no ranks left for this test, so finding them on the page proves that it is drawn
  // from the snapshot.
  EXPECT_EQ(page.tests[0].ranks, (*atClose.notes)[0].ranks) << "the stored figures";
  EXPECT_TRUE(page.duplicateDifferences.contains(QStringLiteral("rangs locaux")));
  ASSERT_EQ(page.addendum.size(), 1u);
  EXPECT_EQ(page.addendum[0].value, QStringLiteral("Vu le médecin."));

  // The content changes after Stored() computed the digest, so the two no longer agree and the
  // report is refused instead of being drawn from today's records.
  console::StoredReport altered = Stored(atClose, now);
  altered.content.replace("309", "299");
  EXPECT_FALSE(ClosedReportToPrint(altered, today, now, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("empreinte"))) << error.toStdString();
}

}  // namespace
}  // namespace condora::report
