// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/CandidateDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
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
  const QDate today(2026, 12, 21);
  struct Case {
    const char* name;
    void (*spoil)(CandidateFields&);
    const char* problem;  // empty: accepted
  } cases[] = {
      {"good", [](CandidateFields&) {}, ""},
      {"no surname", [](CandidateFields& f) { f.surname = QStringLiteral("  "); }, "nom"},
      {"no first name", [](CandidateFields& f) { f.firstName.clear(); }, "prénom"},
      {"no birth date", [](CandidateFields& f) { f.birthDate = QDate(); }, "date de naissance"},
      {"born today", [](CandidateFields& f) { f.birthDate = QDate(2026, 12, 21); }, "naissance"},
      {"born tomorrow", [](CandidateFields& f) { f.birthDate = QDate(2026, 12, 22); }, "avenir"},
      {"born in 1850", [](CandidateFields& f) { f.birthDate = QDate(1850, 1, 1); }, "naissance"},
      {"no file", [](CandidateFields& f) { f.fileNumber.clear(); }, "dossier"},
      {"no category",
       [](CandidateFields& f) {
         f.light = false;
         f.heavy = false;
       },
       "catégorie"},
      {"heavy only",
       [](CandidateFields& f) {
         f.light = false;
         f.heavy = true;
       },
       ""},
      {"no examiner", [](CandidateFields& f) { f.examiner.clear(); }, "examinateur"},
  };
  for (const Case& c : cases) {
    CandidateFields f = Good();
    c.spoil(f);
    const QString problem = CheckCandidateFields(f, today);
    if (*c.problem == 0) {
      EXPECT_TRUE(problem.isEmpty()) << c.name << ": " << problem.toStdString();
    } else {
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
      [&](qint64 id, const CandidateFields& f, const std::function<void(const QString&)>& answer) {
        opened.emplace_back(id, f);
        answer(QString());
      });

  // The form for a new candidate comes first, ready to type into, with no
  // birth date that could be accepted unseen.
  EXPECT_TRUE(dialog.registerNew->isChecked());
  EXPECT_TRUE(dialog.surname->isEnabled());
  EXPECT_TRUE(dialog.birthDate->text().isEmpty());
  dialog.surname->setText(QStringLiteral("Dupont"));
  dialog.firstName->setText(QStringLiteral("Marie"));
  dialog.fileNumber->setText(QStringLiteral("2024-117"));
  dialog.OpenClick();
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(dialog.problem->text().contains(QStringLiteral("date de naissance")));

  dialog.pickExisting->setChecked(true);
  dialog.OpenClick();
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(dialog.problem->text().isEmpty());
  dialog.search->setText(QStringLiteral("léa"));
  EXPECT_TRUE(dialog.list->item(0)->isHidden());
  dialog.list->item(1)->setSelected(true);
  dialog.OpenClick();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, 9);
  EXPECT_EQ(opened[0].second.examiner, QStringLiteral("M. Martin"));

  dialog.registerNew->setChecked(true);
  dialog.birthDate->setText(QStringLiteral("3/5/1990"));
  dialog.both->setChecked(true);
  dialog.OpenClick();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].first, 0);
  EXPECT_TRUE(opened[1].second.light && opened[1].second.heavy);
  EXPECT_EQ(opened[1].second.surname, QStringLiteral("Dupont"));
  EXPECT_EQ(opened[1].second.birthDate, QDate(1990, 5, 3));
}

// Below the licence's minimum age the examiner is asked first; at it, or for
// a registered candidate, not.
TEST(CandidateFieldsTest, AsksBelowTheLicencesMinimumAge) {
  const QDate today(2026, 12, 21);
  struct Case {
    QDate birth;
    bool light, heavy;
    int asked;  // the age said, 0 when nothing is asked
  } const cases[] = {
      {QDate(2012, 6, 1), true, false, 14},  {QDate(2009, 12, 22), true, false, 16},
      {QDate(2009, 12, 21), true, false, 0}, {QDate(2009, 1, 1), false, true, 17},
      {QDate(2008, 12, 21), false, true, 0}, {QDate(1990, 5, 3), true, true, 0},
  };
  for (const Case& c : cases) {
    CandidateFields f = Good();
    f.birthDate = c.birth;
    f.light = c.light;
    f.heavy = c.heavy;
    const QString question = YoungCandidateQuestion(f, today);
    if (c.asked == 0) {
      EXPECT_TRUE(question.isEmpty()) << question.toStdString();
    } else {
      EXPECT_TRUE(question.contains(QStringLiteral("a %1 ans").arg(c.asked)))
          << question.toStdString();
      EXPECT_TRUE(question.contains(QStringLiteral("(%1 ans)").arg(MinimumLicenceAge(f))));
    }
  }
}

TEST(CandidateDialogTest, AYoungCandidateIsOpenedOnceConfirmedAndARefusalKeepsTheFields) {
  std::vector<CandidateFields> opened;
  std::function<void(const QString&)> pending;
  CandidateDialog dialog(
      nullptr, QStringLiteral("Poste 1"), {}, QStringLiteral("M. Martin"),
      [](const CandidateFields& f) { return CheckCandidateFields(f, QDate(2026, 12, 21)); },
      [&](qint64, const CandidateFields& f, std::function<void(const QString&)> answer) {
        opened.push_back(f);
        pending = std::move(answer);
      });
  dialog.today = [] { return QDate(2026, 12, 21); };
  dialog.show();
  dialog.surname->setText(QStringLiteral("Petit"));
  dialog.firstName->setText(QStringLiteral("Léo"));
  dialog.birthDate->setText(QStringLiteral("01/06/2012"));
  dialog.fileNumber->setText(QStringLiteral("2026-900"));
  dialog.OpenClick();
  EXPECT_TRUE(opened.empty()) << "asked first";
  QMessageBox* box = dialog.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains(QStringLiteral("14 ans"))) << box->text().toStdString();
  box->button(QMessageBox::Yes)->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].birthDate, QDate(2012, 6, 1));

  // Refused by the poste: said, and nothing typed is lost.
  pending(QStringLiteral("une séance est déjà ouverte sur ce poste."));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.problem->text().contains(QStringLiteral("déjà ouverte sur ce poste")));
  EXPECT_EQ(dialog.surname->text(), QStringLiteral("Petit"));
  EXPECT_EQ(dialog.birthDate->text(), QStringLiteral("01/06/2012"));
  // Tried again, the same birth date is not asked about twice; once opened,
  // the dialog closes.
  dialog.OpenClick();
  ASSERT_EQ(opened.size(), 2u);
  pending(QString());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A candidate's whole line stays in sight, the file number at its end
// included, however long the name; and the examiner's field lines up with
// the candidate's fields above it.
TEST(CandidateDialogTest, ShowsALongNameWholeAndLinesUpItsFields) {
  const QString label = QStringLiteral(
      "DE LA TOUR D’AUVERGNE-LAURAGUAIS Marie-Élisabeth — né(e) le 03/05/1990 — dossier "
      "PSY-2026-0815");
  CandidateDialog dialog(nullptr, QStringLiteral("Poste 1"), {{7, label}},
                         QStringLiteral("M. Martin"), nullptr,
                         [](qint64, const CandidateFields&, const auto&) {});
  dialog.show();
  QApplication::processEvents();
  const QWidget* viewport = dialog.list->viewport();
  const QRect item = dialog.list->visualItemRect(dialog.list->item(0));
  EXPECT_FALSE(dialog.list->horizontalScrollBar()->isVisible());
  EXPECT_LE(item.right(), viewport->width());
  const QRect needed = dialog.list->fontMetrics().boundingRect(QRect(0, 0, item.width(), 1000),
                                                               Qt::TextWordWrap, label);
  EXPECT_GE(item.height(), needed.height());
  EXPECT_EQ(dialog.examiner->mapTo(&dialog, QPoint()).x(),
            dialog.surname->mapTo(&dialog, QPoint()).x());
}

}  // namespace
}  // namespace condora::console
