// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "link/Commands.h"
#include "link/MessageReader.h"
#include "results/CandidateResults.h"

namespace condora::console {

// The four aptitude tests, in the order of the candidate's report.
enum class TestId { kChronoscope = 0, kVcm = 1, kCoordination = 2, kLahy = 3 };
inline constexpr std::array<TestId, 4> kAllTests{TestId::kChronoscope, TestId::kVcm,
                                                 TestId::kCoordination, TestId::kLahy};

// "Chronoscope", "VCM", "Coordination", "Lahy".
QString TestName(TestId test);
// The key stored in the records: "chronoscope", "vcm", "coordination", "lahy".
QByteArray TestKey(TestId test);
std::optional<TestId> TestFromKey(const QByteArray& key);

enum class RunState {
  kRunning,      // started, not yet ended
  kComplete,     // ended with its scores deposited on the station
  kAbandoned,    // closed or replaced by a new run before its end: no scores
  kTrialEnded,   // a coordination trial run whose reports have stopped: no scores
  kInterrupted,  // the station dropped or restarted before its end: no scores
};
// "running", "complete", "abandoned", "trial-ended", "interrupted"
QByteArray RunStateKey(RunState state);
std::optional<RunState> RunStateFromKey(const QByteArray& key);

// How a chronoscope step was answered, recovered from the counts of the
// statistics messages: a step that raises the wrong-key count was answered with
// the wrong key, one that raises the missed count was not answered, any other
// was answered correctly.
enum class StepOutcome { kCorrect, kWrongKey, kMissed };
QByteArray StepOutcomeKey(StepOutcome outcome);  // "correct", "wrong", "missed"
std::optional<StepOutcome> StepOutcomeFromKey(const QByteArray& key);

struct ChronoscopeStep {
  int number = 0;  // 1-based step of the programme
  StepOutcome outcome = StepOutcome::kCorrect;
  // For a correct step, its reaction time in ms recovered from two running
  // means (mean after it × correct count after it − the same before it); the
  // two-decimal rounding of the messages leaves it within a few hundredths of
  // a millisecond of the station's own figure.
  std::optional<double> reactionMs;
  bool recovered = true;  // always true: no message carries a step's own time
};

struct ChronoscopeFigures {
  int mode = 0;           // 1 or 2 from the statistics message's head; 0 before the first
  int stepCount = 0;      // N of "k/N"
  int presented = 0;      // k of the last "chrononext;k/N"
  int finishedSteps = 0;  // steps the last statistics message covers
  double mean = 0;        // the last statistics message's figures
  double deviation = 0;
  int additions = 0;
  int missed = 0;
  int total = 0;
  QByteArray meanText;  // the mean as the message wrote it ("312.46")
  std::vector<ChronoscopeStep> steps;
  // Each "chrononext;k/N" of the run as it arrived: (k, arrival in µs on the
  // reader's clock). The gaps between them are the station's onset intervals
  // as the console saw them. Not kept in the records: derived again from the
  // raw log.
  std::vector<std::pair<int, std::int64_t>> presentedAtUs;
};

// The statistics received for each step from 1 to `lastStep`, by number (the
// entry of step n at n - 1): an empty entry is a step whose statistics never
// reached the console.
std::vector<const ChronoscopeStep*> StepsByNumber(const ChronoscopeFigures& figures, int lastStep);
// Whether any step of the run's programme (1 to its step count) was never
// received.
bool StepsNotReceived(const ChronoscopeFigures& figures);

struct VcmFigures {
  int errors = 0;     // every wrong mark, missed categories included
  int omissions = 0;  // missed categories
  int seconds = 0;    // whole seconds from the start to the last answer
};

// One report of the coordination test, sent every second of a run.
struct CoordinationReport {
  int second = 0;                                   // 1 for the first report of the run
  double meanCar1 = 0, meanCar2 = 0, meanBoth = 0;  // ms off road per exit
  int exitsCar1 = 0, exitsCar2 = 0, exitsBoth = 0;
  std::int64_t arrivalMs = 0;
};

struct CoordinationFigures {
  bool trial = false;  // started with "testvoiture": a 30-second run with no score
  // Started by a command word the console sent, so that the run's start time
  // is the station's own; a run started at the station is first seen at its
  // first report, a second or so late.
  bool commanded = false;
  std::vector<CoordinationReport> series;
  QByteArray lastMeanBothText;  // the last report's mean of both cars as written
};

struct LahyFigures {
  int errors = 0;
  double errorTime = 0, meanErrorTime = 0,
         totalTime = 0;  // the Lahy test's time unit
};

// What the station deposits into its candidate results record at the end of
// a run, derived from the messages: the first and second score of the test
// as its results window reads them (the VCM test has one).
struct Deposit {
  int first = 0;
  int second = 0;
};

// Why the examiner started a test again that was completed in the session,
// as the console's question offers.
enum class RerunReason { kTechnicalIncident, kMisunderstood, kInterrupted, kOther };
inline constexpr std::array<RerunReason, 4> kAllRerunReasons{
    RerunReason::kTechnicalIncident, RerunReason::kMisunderstood, RerunReason::kInterrupted,
    RerunReason::kOther};
// "incident technique", "consigne mal comprise", "passation interrompue", "autre".
QString RerunReasonText(RerunReason reason);
// What a start word's raw log entry keeps of its reason: the reason, and the
// examiner's words for "autre" ("autre : le candidat a toussé").
QString RerunNote(RerunReason reason, const QString& otherText);

// One run of one test, as the messages tell it.
struct TestRun {
  TestId test = TestId::kChronoscope;
  RunState state = RunState::kRunning;
  std::int64_t startedMs = 0;      // the start command, or the first message
  std::int64_t lastMessageMs = 0;  // 0 before its first message
  std::int64_t finishedMs = 0;     // 0 until it ends
  ChronoscopeFigures chronoscope;
  VcmFigures vcm;
  CoordinationFigures coordination;
  LahyFigures lahy;
  std::optional<Deposit> deposit;  // once complete
  // How the run was started, in French, as the attempts list it: "reprise —
  // consigne mal comprise" for a completed test started again with a
  // reason, "lancé depuis le poste" for one the console did not start;
  // empty for a start of the console's.
  QString start;
  // Messages of this run whose figures no station can send: kept in the raw
  // log, never in the figures above.
  int refused = 0;
  // Why the derived deposit may differ from the station's own, in French, for
  // the session view; empty when it is certain.
  QStringList differences;
  bool mayDiffer() const { return !differences.isEmpty(); }
};

// A message whose figures no station can send, as the session view names it.
struct RefusedMessage {
  QByteArray text;  // the message as it came
  QString reason;   // in French: which figure, and its range
  int run = -1;     // the run it was counted in; -1: none of the session's
};

// The level, verdict and conclusion the station's results window would give
// for a session's latest scores, computed by the station's own rules.
struct Interpretation {
  // Per test (indexed by TestId): the verdict sentence, empty when the test
  // has no score yet; its retained level (0 none, 1 weak, 2 correct, 3 high).
  std::array<QString, 4> verdicts;
  std::array<int, 4> levels{};
  std::optional<QString> conclusion;
};

// Follows the messages of one station (and the command words sent to it) and
// keeps every run they tell of, in order. Runs are told apart by the start
// commands the console sent and, for runs started elsewhere, by the messages
// themselves (a chronoscope's "1/N", a coordination report whose counts went
// down).
class SessionDerivation {
 public:
  // A word sent to the station, as the raw log holds it: matched once into
  // its command (a word the station does not know changes nothing). `note`
  // is what the start word's raw log entry keeps of why it was sent
  // (RerunNote), empty when none was asked.
  void OnCommand(const QByteArray& word, std::int64_t atMs, const QString& note = {});
  void OnCommand(Command command, std::int64_t atMs, const QString& note = {});
  void OnMessage(const LinkMessage& message, std::int64_t atMs);

  // A coordination trial run ends with no message of its own: once its
  // reports have stopped for kTrialSilenceMs, or its 30 s are over, it is
  // ended. Called with the time of every message, and by the caller's clock
  // now and then.
  void CloseSilentTrials(std::int64_t nowMs);
  static constexpr std::int64_t kTrialSilenceMs = 2500;
  // A trial run lasts this long from its start command; with room for its
  // last report it is ended then, whatever came or did not.
  static constexpr std::int64_t kTrialMs = 30000;
  static constexpr std::int64_t kTrialLastReportMs = 1500;
  // When the trial run `run` is ended by the clock alone, at the latest.
  static std::int64_t TrialDeadline(const TestRun& run);

  // The connection to the station was lost: every run under way is
  // interrupted, since nothing of it can come any more.
  void InterruptRunning(std::int64_t atMs);

  const std::vector<TestRun>& runs() const { return runs_; }
  // Indexes of the runs that changed since the last call, in increasing order.
  std::vector<int> TakeChanged();
  // What changed since the last call, for a copy of this derivation kept
  // elsewhere (another thread's): the changed runs as they are now, by
  // index, the refused messages added and the count of unplaced ones.
  // Takes the changed runs as TakeChanged does.
  struct Changes {
    std::size_t runCount = 0;
    std::map<int, TestRun> runs;
    std::vector<RefusedMessage> refused;
    int unplaced = 0;
    // Adds the changes that came after these.
    void Merge(Changes later);
  };
  Changes TakeChanges();
  // Brings a copy up to date with the changes of the derivation it copies.
  void ApplyChanges(Changes changes);
  // Messages that could not be placed (a number out of form, an end with no
  // run), counted for the session view.
  int unplacedCount() const { return unplaced_; }
  // Messages of the right form whose figures no station can send, in order.
  const std::vector<RefusedMessage>& refused() const { return refused_; }

  // The index of the test's latest complete run (a coordination trial never
  // completes), or nothing.
  std::optional<int> LatestComplete(TestId test) const;
  // The index of the latest run of any test, or nothing.
  std::optional<int> Latest() const;
  // The index of the test's latest run, whatever its state, or nothing.
  std::optional<int> LatestOf(TestId test) const;

  // The deposits of each test's latest complete run, as the station's results
  // record would hold them, and whether a VCM series was completed.
  CandidateResults Deposits() const;
  bool VcmCompleted() const { return LatestComplete(TestId::kVcm).has_value(); }

  Interpretation Interpret() const;

 private:
  int Running(TestId test) const;  // index of the test's running run, or -1
  void AbandonRunning(TestId test, std::int64_t atMs);
  TestRun& Begin(TestId test, std::int64_t atMs);
  void End(int index, RunState state, std::int64_t atMs);
  void Touch(int index, std::int64_t atMs);
  void Refuse(const LinkMessage& message, const QString& reason);
  void OnChronoNext(const LinkMessage& message, std::int64_t atMs);
  void OnChronoStats(const LinkMessage& message, std::int64_t atMs);
  void OnFinishChrono(std::int64_t atMs);
  void OnVoiture(const LinkMessage& message, std::int64_t atMs);
  void OnVtrFin(std::int64_t atMs);
  void OnVcm(const LinkMessage& message, std::int64_t atMs);
  void OnLahy(const LinkMessage& message, std::int64_t atMs);

  std::vector<TestRun> runs_;
  std::vector<int> changed_;
  // Set while a command word begins a run: the run's start as it says it.
  std::optional<QString> commandedStart_;
  int unplaced_ = 0;
  std::vector<RefusedMessage> refused_;
  // The refused messages already handed out by TakeChanges.
  std::size_t refusedTaken_ = 0;
  // Every run before this index has ended: a run under way is looked for
  // only after it, so that a session of many runs costs no more a message.
  std::size_t ended_ = 0;
  // A chronoscope statistics message that follows "chrononext;k/N" covers
  // steps 1 to k − 1; -1 once a statistics message has used it.
  int chronoNextPending_ = -1;
};

// The runs already under way on a station when a session opens on it: they
// belong to no candidate of that session, and their messages stay in the raw
// log only. `seen` is the station's own view, every word sent to it and
// every message read from it, whatever the session.
class ForeignRuns {
 public:
  // The runs under way in `seen` at the opening.
  void MarkUnderWay(const SessionDerivation& seen);
  void Clear() { marks_.clear(); }
  // Whether `message`, already read into `seen`, continues one of them: the
  // run itself, or its messages after a word ended it (the new candidate's,
  // a close) on a station that did not stop it, until the session starts a
  // run of that test or the station starts one afresh.
  bool Continues(const LinkMessage& message, const SessionDerivation& seen,
                 const SessionDerivation& session);

 private:
  std::map<TestId, int> marks_;  // test → index of its run in `seen`
};

// The test a result message belongs to; nothing for the link test and the
// station's notices.
std::optional<TestId> TestOfMessage(MessageKind kind);

// Puts a run's deposit into the station's results, as the station's own
// test window does at its end.
void DepositInto(CandidateResults& results, TestId test, const Deposit& deposit);

// The level, verdict and conclusion for these deposits, by the station's own
// rules (a VCM score counts once a series was completed).
Interpretation Interpret(const CandidateResults& deposits, bool vcmCompleted);

}  // namespace condora::console
