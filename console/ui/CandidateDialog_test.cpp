#include "console/ui/CandidateDialog.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace condora::console {
namespace {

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
      {"born today", [](CandidateFields& f) { f.birthDate = QDate(2026, 12, 21); }, "naissance"},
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
      [&](qint64 id, const CandidateFields& f) { opened.emplace_back(id, f); });

  // With candidates registered, the list is offered first: nothing chosen yet.
  EXPECT_TRUE(dialog.pickExisting->isChecked());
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
  dialog.surname->setText(QStringLiteral("Dupont"));
  dialog.firstName->setText(QStringLiteral("Marie"));
  dialog.birthDate->setDate(QDate(1990, 5, 3));
  dialog.fileNumber->setText(QStringLiteral("2024-117"));
  dialog.both->setChecked(true);
  dialog.OpenClick();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].first, 0);
  EXPECT_TRUE(opened[1].second.light && opened[1].second.heavy);
  EXPECT_EQ(opened[1].second.surname, QStringLiteral("Dupont"));
}

}  // namespace
}  // namespace condora::console
