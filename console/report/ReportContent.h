#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <vector>

#include "console/report/ReportData.h"

namespace condora::report {

// The candidate's report as texts, before anything is drawn: what the page,
// the print-out and the session view show, in the order they show it.

struct ReportLine {
  QString label;
  QString value;
};

struct TestSection {
  QString title;
  bool taken = false;
  QString takenAt;  // date and time, or empty when not taken
  QString station;
  std::vector<ReportLine> scores;  // each value with its unit
  QString level;                   // the retained level, or empty when the station gives none
  QString verdict;                 // the results window's sentence, or why there is none
  bool stationVerdict = false;     // verdict is the results window's own sentence
  std::vector<QString> notes;
  bool warning = false;  // a note casts doubt on this run
  // Beside the verdict: validity flags (printed in red), local ranks and
  // the previous session.
  QStringList flags;
  QStringList ranks;
  QString history;
};

enum SectionIndex { kChronoscopeSection, kVcmSection, kVoitureSection, kLahySection };

struct ReportContent {
  QString title;
  QString centreName;
  QString centreAddress;
  std::vector<ReportLine> candidate;
  QString examiner;
  QString session;  // session number and date
  // In the results window's order: chronoscope, VCM, coordination, Lahy.
  std::array<TestSection, 4> tests;
  QString conclusion;
  bool stationConclusion = false;  // the results window's own conclusion
  QString disclaimer;
  QString remarksLabel;
  QString remarks;
  QString signature;
  QString unitsNote;
};

// The report of one session. Numbers, dates and times are written in `locale`
// (French by default, as the rest of the page).
ReportContent BuildReport(const SessionData& session,
                          const QLocale& locale = QLocale(QLocale::French, QLocale::France));

// "faible", "correct", "élevé" for a retained level, empty for none.
QString LevelName(int level);

}  // namespace condora::report
