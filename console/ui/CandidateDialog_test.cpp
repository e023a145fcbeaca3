// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/CandidateDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>

namespace condora::console {
namespace {

// Checks the field rules on their own, then the dialog through its public widgets and OpenClick,
// as an examiner would use it. The rule cases each start from this valid set of fields and alter
// what they test. The dialog's callback records each opening in a vector, so a refusal shows as an
// unchanged count. The last test shows the dialog for real, because it measures laid-out geometry.
CandidateFields Good() {
  CandidateFields f;
  f.surname = QStringLiteral("Dupont");
  f.firstName = QStringLiteral("Marie");
  f.birthDate = QDate(1990, 5, 3);
  f.fileNumber = QStringLiteral("2024-117");
  f.light = true;
  f.examiner = QStringLiteral("M. Martin");
  return f;
}

TEST(CandidateFieldsTest, RefusesWhatCannotBeACandidate) {
  // A fixed day keeps the results independent of the clock and lets "born today" fall exactly on
  // the limit.
  const QDate today(2026, 12, 21);
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*spoil)(CandidateFields&);
    const char* problem;  // empty: accepted
  } cases[] = {
      {"good", [](CandidateFields&) {}, ""},
      {"no surname", [](CandidateFields& f) { f.surname = QStringLiteral("  "); }, "nom"},
      {"no first name", [](CandidateFields& f) { f.firstName.clear(); }, "prénom"},
      {"no birth date", [](CandidateFields& f) { f.birthDate = QDate(); }, "date de naissance"},
      {"born today", [](CandidateFields& f) { f.birthDate = QDate(2026, 12, 21); }, "naissance"},
      {"born in 1850", [](CandidateFields& f) { f.birthDate = QDate(1850, 1, 1); }, "naissance"},
      {"no file", [](CandidateFields& f) { f.fileNumber.clear(); }, "dossier"},
      {"no category",
       [](CandidateFields& f) {
         // Good() sets light and heavy defaults to false; clearing both states the case in full.
         f.light = false;
         f.heavy = false;
       },
       "catégorie"},
      {"heavy only",
       [](CandidateFields& f) {
         // One category is enough, so heavy without light must pass.
         f.light = false;
         f.heavy = true;
       },
       ""},
      {"no examiner", [](CandidateFields& f) { f.examiner.clear(); }, "examinateur"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one spoiled field does not carry over into the next.
    CandidateFields f = Good();
    c.spoil(f);
    const QString problem = CheckCandidateFields(f, today);
    if (*c.problem == 0) {
      EXPECT_TRUE(problem.isEmpty()) << c.name << ": " << problem.toStdString();
    } else {
      // Only a telling word is looked for, which leaves the rest of the message free to change.
      // The accented words need decoding from UTF-8.
      EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << c.name;
    }
  }
}

TEST(CandidateDialogTest, OpensForANewCandidateOrOneInTheList) {
  std::vector<std::pair<qint64, CandidateFields>> opened;
  CandidateDialog dialog(
      nullptr, QStringLiteral("Poste 1"),
      {{7, QStringLiteral("DURAND Paul")}, {9, QStringLiteral("MARTIN Léa")}},
      QStringLiteral("M. Martin"),
      [](const CandidateFields& f) { return CheckCandidateFields(f, QDate(2026, 12, 21)); },
      [&](qint64 id, const CandidateFields& f) { opened.emplace_back(id, f); });

  // The form for a new candidate comes first, ready to type into, with no
  // birth date that could be accepted unseen.
  EXPECT_TRUE(dialog.registerNew->isChecked());
  EXPECT_TRUE(dialog.surname->isEnabled());
  EXPECT_TRUE(dialog.birthDate->text().isEmpty());
  dialog.surname->setText(QStringLiteral("Dupont"));
  dialog.firstName->setText(QStringLiteral("Marie"));
  dialog.fileNumber->setText(QStringLiteral("2024-117"));
  // The examiner came from the constructor and light is checked by default, so the birth date is
  // the only thing missing and its message is the one expected.
  dialog.OpenClick();
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(dialog.problem->text().contains(QStringLiteral("date de naissance")));

  dialog.pickExisting->setChecked(true);
  // No row is selected yet, so the existing mode must refuse as well.
  dialog.OpenClick();
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(dialog.problem->text().isEmpty());
  dialog.search->setText(QStringLiteral("léa"));
  // Row 0 is DURAND Paul, which does not contain "léa"; row 1 matches despite its capital.
  EXPECT_TRUE(dialog.list->item(0)->isHidden());
  dialog.list->item(1)->setSelected(true);
  dialog.OpenClick();
  ASSERT_EQ(opened.size(), 1u);
  // The id given is the one stored with row 1, not the row's position.
  EXPECT_EQ(opened[0].first, 9);
  EXPECT_EQ(opened[0].second.examiner, QStringLiteral("M. Martin"));

  // The names and file number typed earlier were only disabled by the other mode, not cleared, so
  // the date is all that is left to fill in.
  dialog.registerNew->setChecked(true);
  dialog.birthDate->setText(QStringLiteral("3/5/1990"));
  dialog.both->setChecked(true);
  dialog.OpenClick();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].first, 0);
  // Checking "both" unchecks light, yet Fields must report the two categories.
  EXPECT_TRUE(opened[1].second.light && opened[1].second.heavy);
  EXPECT_EQ(opened[1].second.surname, QStringLiteral("Dupont"));
  EXPECT_EQ(opened[1].second.birthDate, QDate(1990, 5, 3));
}

// A candidate's whole line stays in sight, the file number at its end
// included, however long the name; and the examiner's field lines up with
// the candidate's fields above it.
TEST(CandidateDialogTest, ShowsALongNameWholeAndLinesUpItsFields) {
  const QString label = QStringLiteral(
      "DE LA TOUR D’AUVERGNE-LAURAGUAIS Marie-Élisabeth — né(e) le 03/05/1990 — dossier "
      "PSY-2026-0815");
  // The null check is never called, since this test does not press the open button.
  CandidateDialog dialog(nullptr, QStringLiteral("Poste 1"), {{7, label}},
                         QStringLiteral("M. Martin"), nullptr,
                         [](qint64, const CandidateFields&) {});
  dialog.show();
  // Lets the pending layout work run, so that the positions and sizes read below are the displayed
  // ones.
  QApplication::processEvents();
  const QWidget* viewport = dialog.list->viewport();
  const QRect item = dialog.list->visualItemRect(dialog.list->item(0));
  EXPECT_FALSE(dialog.list->horizontalScrollBar()->isVisible());
  EXPECT_LE(item.right(), viewport->width());
  // Measures the label wrapped to the row's own width; the height of 1000 only leaves room for the
  // lines. A row shorter than the result would cut off the file number at the end.
  const QRect needed = dialog.list->fontMetrics().boundingRect(QRect(0, 0, item.width(), 1000),
                                                               Qt::TextWordWrap, label);
  EXPECT_GE(item.height(), needed.height());
  // Both origins are taken in the dialog's coordinates. They agree only if the two separate forms
  // have label columns of equal width.
  EXPECT_EQ(dialog.examiner->mapTo(&dialog, QPoint()).x(),
            dialog.surname->mapTo(&dialog, QPoint()).x());
}

}  // namespace
}  // namespace condora::console
