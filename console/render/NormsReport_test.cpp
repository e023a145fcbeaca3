// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include <gtest/gtest.h>

#include <QDir>
#include <QPdfWriter>

#include "console/norms/SampleNotes.h"
#include "console/render/ReportPage.h"
#include "console/report/ReportContent.h"
#include "console/report/SampleSession.h"

namespace condora::report {
namespace {

// A full session with the longest notes a centre gives: two ranks per test,
// a history line each, two flags on the Lahy test.
SessionData WithNotes() {
  SessionData s = SampleSession(7, 48);
  s.notes = console::LongestNotes();
  return s;
}

TEST(NormsReport, NotesBesideEachVerdictOnOnePageWithFlagsInRed) {
  const SessionData s = WithNotes();
  const ReportContent content = BuildReport(s);
  // The verdict stays the station's; the notes are added beside it.
  EXPECT_EQ(content.tests[kLahySection].verdict,
            BuildReport(SampleSession(7, 48)).tests[kLahySection].verdict);
  EXPECT_EQ(content.tests[kLahySection].flags.size(), 2);

  QPdfWriter writer(QDir::temp().filePath(QStringLiteral("unused.pdf")));
  writer.setResolution(600);
  writer.setPageSize(QPageSize(QPageSize::A4));
  const PageLayout layout = LayOutReport(content, writer, true, true);
  EXPECT_EQ(layout.pageCount, 1);
  std::vector<const PageItem*> drawn;
  int red = 0, history = 0;
  for (const PageItem& item : layout.items) {
    if (item.kind != PageItem::kText && item.kind != PageItem::kChart) {
      continue;
    }
    EXPECT_TRUE(layout.content.contains(item.rect)) << item.text.toStdString();
    for (const PageItem* other : drawn) {
      if (other->page == item.page) {
        EXPECT_FALSE(other->rect.intersects(item.rect))
            << other->text.toStdString() << " | " << item.text.toStdString();
      }
    }
    drawn.push_back(&item);
    if (item.text.startsWith(QStringLiteral("Résultat douteux"))) {
      EXPECT_GT(item.colour.red(), 150);
      EXPECT_LT(item.colour.green(), 50);
      ++red;
    }
    history += item.text.startsWith(QStringLiteral("Séance précédente"));
  }
  EXPECT_EQ(red, 2);
  EXPECT_EQ(history, 4);
}

TEST(NormsReport, ATestNotTakenPrintsNoNotes) {
  SessionData s = WithNotes();
  s.vcm.reset();
  const ReportContent content = BuildReport(s);
  EXPECT_TRUE(content.tests[kVcmSection].ranks.isEmpty());
  EXPECT_TRUE(content.tests[kVcmSection].history.isEmpty());
  EXPECT_FALSE(content.tests[kChronoscopeSection].ranks.isEmpty());
}

}  // namespace
}  // namespace condora::report
