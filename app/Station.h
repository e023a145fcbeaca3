// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/Options.h"
#include "results/CandidateResults.h"
#include "widgetkit/TestContext.h"

class QWidget;

namespace condora {

class AdminCode;
class Platform;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;

// The station put together: the candidate's results record and the seven
// windows, created once, hidden, in the order TForm1 (the main window),
// TForm2, TForm4, TForm5, TForm3, TForm6, TForm7, each given what it needs.
class Station {
 public:
  Station(Platform& platform, const StationOptions& options, const AdminCode& adminCode);
  ~Station();

  // Switches the examiner link on when the options ask for it and shows the
  // main window. Returns false, with the reason, if the link cannot listen.
  bool Start(QString* error = nullptr);

  // Makes the station ready for the next candidate, as at start-up: a run
  // under way in any test ends unscored (nothing of it is deposited or
  // sent), and the results record, the VCM's taken flag, the results
  // window's retained levels, verdicts and conclusion, and the Lahy
  // picture's trace are cleared. Windows stay as they are. The console that asks is told
  // now, and later whenever the chronoscope says it, when the station has
  // no audio output.
  void NewCandidate();
  // Tells the console that asks, now and later whenever the chronoscope
  // says it, what it must know of the station: that it has no audio output.
  // Candidate, windows and runs are left as they are.
  void TellState();

  CandidateResults& results() { return results_; }
  TForm1& form1() { return *form1_; }
  TForm2& form2() { return *form2_; }
  TForm3& form3() { return *form3_; }
  TForm4& form4() { return *form4_; }
  TForm5& form5() { return *form5_; }
  TForm6& form6() { return *form6_; }
  TForm7& form7() { return *form7_; }
  // What each test window was given.
  const TestContext& testContext() const { return *context_; }
  // The seven windows, in the order they were created.
  const std::vector<QWidget*>& windowsInCreationOrder() const { return created_; }

 private:
  Platform& platform_;
  StationOptions options_;
  CandidateResults results_;
  std::unique_ptr<TestContext> context_;
  std::vector<QWidget*> created_;
  std::unique_ptr<TForm1> form1_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TForm4> form4_;
  std::unique_ptr<TForm5> form5_;
  std::unique_ptr<TForm3> form3_;
  std::unique_ptr<TForm6> form6_;
  std::unique_ptr<TForm7> form7_;
  // The connection of the console that asked for a new candidate: it reads
  // the station's notices.
  std::int64_t noticeSerial_ = 0;
};

}  // namespace condora
