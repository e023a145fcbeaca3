// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

namespace condora {

// The candidate's latest scores, one pair per test (one score for the VCM
// test), in memory for the life of the program. Zero at start-up; each test
// writes its own fields, together, when one of its runs completes, and the
// results window only reads them. A completed coordination run counts as
// taken whatever its scores, so that a run with no exit (0 and 0) is
// classified too.
class CandidateResults {
 public:
  int LahyTime() const { return lahyTime_; }
  int LahyErrors() const { return lahyErrors_; }
  int VoitureExits() const { return voitureExits_; }
  int VoitureExitTime() const { return voitureExitTime_; }
  int ChronoscopeMean() const { return chronoscopeMean_; }
  int ChronoscopeErrors() const { return chronoscopeErrors_; }
  int VCMErrors() const { return vcmErrors_; }
  bool VoitureTaken() const { return voitureTaken_; }

  void DepositLahy(int time, int errors) {
    lahyTime_ = time;
    lahyErrors_ = errors;
  }
  void DepositVoiture(int exits, int exitTime) {
    voitureExits_ = exits;
    voitureExitTime_ = exitTime;
    voitureTaken_ = true;
  }
  void DepositChronoscope(int mean, int errors) {
    chronoscopeMean_ = mean;
    chronoscopeErrors_ = errors;
  }
  void DepositVcm(int errors) { vcmErrors_ = errors; }

 private:
  int lahyTime_ = 0;
  int lahyErrors_ = 0;
  int voitureExits_ = 0;
  int voitureExitTime_ = 0;
  int chronoscopeMean_ = 0;
  int chronoscopeErrors_ = 0;
  int vcmErrors_ = 0;
  bool voitureTaken_ = false;
};

}  // namespace condora
