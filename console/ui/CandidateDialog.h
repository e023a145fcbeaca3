// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace condora::console {

// What the examiner types to register a candidate.
struct CandidateFields {
  QString surname;
  QString firstName;
  QDate birthDate;
  QString fileNumber;
  bool light = true;  // licence categories at stake
  bool heavy = false;
  QString examiner;
};

// A candidate already registered, as the list shows them.
struct CandidateChoice {
  qint64 id = 0;
  QString label;  // "DUPONT Marie — née le 03/05/1990 — dossier 2024-117"
};

// "Ouvrir une séance": pick a registered candidate or register a new one,
// name the examiner, then open the session on the poste. Opens without a
// nested loop, and stays open, what was typed kept, until the session is
// opened: a refusal (a busy poste, a file number taken) is said in it.
class CandidateDialog : public QDialog {
 public:
  // Gets the chosen candidate's id (0 for a new one) and the fields, and
  // calls `answer` once the session is opened (with nothing) or refused
  // (with why, in French).
  using Opener = std::function<void(qint64 id, const CandidateFields&,
                                    std::function<void(const QString& refused)> answer)>;
  // `registered` fills the list; `check` says why new fields are refused
  // (empty when they are fine).
  CandidateDialog(QWidget* parent, const QString& stationName,
                  std::vector<CandidateChoice> registered, const QString& examiner,
                  std::function<QString(const CandidateFields&)> check, Opener open);

  // The day a new candidate's age is taken on.
  std::function<QDate()> today = [] { return QDate::currentDate(); };

  CandidateFields Fields() const;
  // The registered candidates are being read: the list says so and cannot
  // be chosen from until SetChoices (or ShowChoicesError) comes.
  void ShowChoicesPending();
  void SetChoices(std::vector<CandidateChoice> registered);
  // The list could not be read: said in it; a new candidate can still be
  // registered.
  void ShowChoicesError(const QString& error);
  // "Ouvrir la séance".
  void OpenClick();

  QLineEdit* search;
  QListWidget* list;
  QRadioButton* pickExisting;
  QRadioButton* registerNew;
  QLineEdit* surname;
  QLineEdit* firstName;
  QLineEdit* birthDate;  // jj/mm/aaaa, empty until typed
  QLineEdit* fileNumber;
  QRadioButton* light;
  QRadioButton* heavy;
  QRadioButton* both;
  QLineEdit* examiner;
  QLabel* problem;

 private:
  void Filter(const QString& text);
  void UpdateMode();
  void FillList();
  void ShowListNote(const QString& text);

  void Open(qint64 id, const CandidateFields& fields);

  std::vector<CandidateChoice> registered_;
  bool choicesReady_ = true;
  std::function<QString(const CandidateFields&)> check_;
  Opener open_;
  QWidget* buttons_ = nullptr;
  // The birth date the examiner confirmed below the licence's minimum age.
  QDate confirmedYoung_;
  bool opening_ = false;
};

// The checks every new candidate must pass: surname, first name and file
// number given, a birth date in the past and after 1900, at least one
// category, the examiner named. Empty when they pass.
QString CheckCandidateFields(const CandidateFields& fields, const QDate& today);

// The youngest a candidate may be for the licences at stake: 17 for light
// vehicles, 18 for heavy ones.
int MinimumLicenceAge(const CandidateFields& fields);
// The question to ask when a new candidate would be younger than that on
// `today`; empty when they are not.
QString YoungCandidateQuestion(const CandidateFields& fields, const QDate& today);

// A birth date as typed ("03/05/1990", "3/5/1990", "03.05.1990",
// "1990-05-03"); invalid when it is none of these.
QDate ParseBirthDate(const QString& text);

}  // namespace condora::console
