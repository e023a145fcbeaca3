// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/Derivation.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "console/MessageBounds.h"
#include "console/Wording.h"
#include "results/Verdicts.h"

namespace condora::console {

namespace {

// Follows one station and rebuilds its test runs from the command words sent to it and the
// messages read from it. OnCommand and OnMessage find a test's run with Running, open one with
// Begin, fill in its figures, and close it with End, which records how it finished. Deposits and
// Interpret then read the completed runs to give scores, verdicts and levels. Runs are held in one
// growing vector and named by index, because a reference into it may not survive the next Begin.
// Each change to a run also notes its index in changed_, which TakeChanges empties so that
// ApplyChanges can bring a copy up to date, batch by batch and in order.
struct Named {
  TestId test;
  const char* key;
  const char* name;
};
// TestName and TestKey index this table by the enum's value, so entry n must describe the TestId
// whose value is n. Reordering either one alone would give a test another's name and key.
constexpr std::array<Named, 4> kTestNames{{
    {TestId::kChronoscope, "chronoscope", "Chronoscope"},
    {TestId::kVcm, "vcm", "VCM"},
    {TestId::kCoordination, "coordination", "Coordination"},
    {TestId::kLahy, "lahy", "Lahy"},
}};

// A two-decimal figure that reads as a whole number may have been rounded up
// from just below it, where the station, truncating, counts one less.
bool MayBeRoundedUp(QByteArrayView text, double value) { return value > 0 && text.endsWith(".00"); }

// A whole number of the station's 32-bit scores, toward zero, held within
// their range whatever figure a message carried.
int Truncated(double value) {
  // Clamping comes before the conversion because casting a double outside int's range is
  // undefined. Both limits are exact as doubles. For example, 312.46 gives 312, -0.7 gives 0 and
  // 3000000000.0 gives 2147483647.
  constexpr double kLowest = std::numeric_limits<int>::min();
  constexpr double kHighest = std::numeric_limits<int>::max();
  return int(std::clamp(std::trunc(value), kLowest, kHighest));
}

// The records' words for the run states and step outcomes; one table each,
// read both ways.
template <typename Value>
struct Keyed {
  Value value;
  const char* key;
};
// This table is searched, not indexed, so its order is free. A state left out of it would be
// written as an empty key and could not be read back.
constexpr std::array<Keyed<RunState>, 5> kRunStateKeys{{
    {RunState::kRunning, "running"},
    {RunState::kComplete, "complete"},
    {RunState::kAbandoned, "abandoned"},
    {RunState::kTrialEnded, "trial-ended"},
    {RunState::kInterrupted, "interrupted"},
}};
constexpr std::array<Keyed<StepOutcome>, 3> kStepOutcomeKeys{{
    {StepOutcome::kCorrect, "correct"},
    {StepOutcome::kWrongKey, "wrong"},
    {StepOutcome::kMissed, "missed"},
}};

// A value absent from the table gives a null byte array instead of an error, so a new enum value
// needs its own entry.
template <typename Value, std::size_t N>
QByteArray KeyOf(const std::array<Keyed<Value>, N>& table, Value value) {
  for (const Keyed<Value>& entry : table) {
    if (entry.value == value) {
      return QByteArray(entry.key);
    }
  }
  return {};
}

// The comparison is exact, letter case included. An unknown or empty key gives nothing, and it is
// for the caller to decide what a record with such a key means.
template <typename Value, std::size_t N>
std::optional<Value> ValueOf(const std::array<Keyed<Value>, N>& table, const QByteArray& key) {
  for (const Keyed<Value>& entry : table) {
    if (key == entry.key) {
      return entry.value;
    }
  }
  return std::nullopt;
}

}  // namespace

// The index is not checked: `test` must be one of the four declared values.
QString TestName(TestId test) { return QString::fromLatin1(kTestNames[int(test)].name); }

QByteArray TestKey(TestId test) { return QByteArray(kTestNames[int(test)].key); }

std::optional<TestId> TestFromKey(const QByteArray& key) {
  for (const Named& n : kTestNames) {
    if (key == n.key) {
      return n.test;
    }
  }
  return std::nullopt;
}

QByteArray RunStateKey(RunState state) { return KeyOf(kRunStateKeys, state); }

std::optional<RunState> RunStateFromKey(const QByteArray& key) {
  return ValueOf(kRunStateKeys, key);
}

QByteArray StepOutcomeKey(StepOutcome outcome) { return KeyOf(kStepOutcomeKeys, outcome); }

std::optional<StepOutcome> StepOutcomeFromKey(const QByteArray& key) {
  return ValueOf(kStepOutcomeKeys, key);
}

// The pointers lead into `figures.steps`, so they hold only while that object lives and its vector
// is unchanged. With steps 2 and 3 stored and lastStep 4, the result is {null, step 2, step 3,
// null}. Numbers outside 1 to lastStep are passed over, and a lastStep of zero or less gives an
// empty list.
std::vector<const ChronoscopeStep*> StepsByNumber(const ChronoscopeFigures& figures, int lastStep) {
  std::vector<const ChronoscopeStep*> out(std::size_t(std::max(lastStep, 0)), nullptr);
  for (const ChronoscopeStep& step : figures.steps) {
    if (step.number >= 1 && step.number <= lastStep) {
      out[std::size_t(step.number - 1)] = &step;
    }
  }
  return out;
}

// A run whose step count is still 0 has nothing to miss and gives false. A correct step whose time
// could not be recovered is not stored by OnChronoStats, so it counts as not received here.
bool StepsNotReceived(const ChronoscopeFigures& figures) {
  const std::vector<const ChronoscopeStep*> steps = StepsByNumber(figures, figures.stepCount);
  return std::find(steps.begin(), steps.end(), nullptr) != steps.end();
}

QString RerunReasonText(RerunReason reason) {
  switch (reason) {
    case RerunReason::kTechnicalIncident:
      return QStringLiteral("incident technique");
    case RerunReason::kMisunderstood:
      return QStringLiteral("consigne mal comprise");
    case RerunReason::kInterrupted:
      return QStringLiteral("passation interrompue");
    case RerunReason::kOther:
      return QStringLiteral("autre");
  }
  return QString();
}

// simplified() trims the text and turns each inner run of white space, line breaks included, into
// one space, so the note stays on one line. Blank text gives the plain reason, and text supplied
// with another reason is ignored.
QString RerunNote(RerunReason reason, const QString& otherText) {
  const QString text = otherText.simplified();
  return reason == RerunReason::kOther && !text.isEmpty()
             ? RerunReasonText(reason) + QStringLiteral(" : ") + text
             : RerunReasonText(reason);
}

void SessionDerivation::OnCommand(const QByteArray& word, std::int64_t atMs, const QString& note) {
  if (const std::optional<Command> command = MatchCommand(word)) {
    OnCommand(*command, atMs, note);
  }
}

// Ending a single run is enough: Begin is reached only when the test has no run under way, so a
// test has at most one. Without a running run nothing changes.
void SessionDerivation::AbandonRunning(TestId test, std::int64_t atMs) {
  const int running = Running(test);
  if (running >= 0) {
    End(running, RunState::kAbandoned, atMs);
  }
}

void SessionDerivation::OnCommand(Command command, std::int64_t atMs, const QString& note) {
  // A run this word begins was started by the console, with its reason.
  commandedStart_ = note.isEmpty() ? QString() : QStringLiteral("reprise — ") + note;
  // The reset happens on every way out. If the value stayed set, a later run opened by a message
  // would be listed as started by the console instead of at the station.
  const auto done = qScopeGuard([this] { commandedStart_.reset(); });
  switch (command) {
    case Command::kGoChronoscope1:
    case Command::kGoChronoscope2:
      // The run itself begins with its "chrononext;1/N;" message.
      AbandonRunning(TestId::kChronoscope, atMs);
      // The reference returned by Begin is used at once, before another run can be added and move
      // it. The mode set here is provisional: each statistics message sets it again from its own
      // head.
      Begin(TestId::kChronoscope, atMs).chronoscope.mode =
          command == Command::kGoChronoscope2 ? 2 : 1;
      // A step number left over from the abandoned run would mislead the new one: with 7 still
      // pending, its first statistics would be taken to cover 6 steps.
      chronoNextPending_ = -1;
      break;
    case Command::kGoVoiture:
    case Command::kTestVoiture: {
      AbandonRunning(TestId::kCoordination, atMs);
      CoordinationFigures& figures = Begin(TestId::kCoordination, atMs).coordination;
      // Only this flag lets CloseSilentTrials end the run. A run opened by a report keeps it
      // false, since the report does not tell a trial from a scored run.
      figures.trial = command == Command::kTestVoiture;
      figures.commanded = true;
      break;
    }
    case Command::kGoVcm:
      AbandonRunning(TestId::kVcm, atMs);
      Begin(TestId::kVcm, atMs);
      break;
    case Command::kGoLahy:
      AbandonRunning(TestId::kLahy, atMs);
      Begin(TestId::kLahy, atMs);
      break;
    case Command::kCloseChronoscope:
      AbandonRunning(TestId::kChronoscope, atMs);
      break;
    case Command::kCloseVoiture:
      AbandonRunning(TestId::kCoordination, atMs);
      break;
    case Command::kCloseVcm:
      // The series is closed with the window: nothing of it is scored.
      AbandonRunning(TestId::kVcm, atMs);
      break;
    case Command::kRefreshLahy:
    case Command::kCloseLahy:
      // Showing the window again abandons the run. A closed window hides it
      // from the candidate: the run ends for the examiner; should the hidden
      // run still reach its end, its scores come as a run of their own.
      AbandonRunning(TestId::kLahy, atMs);
      break;
    case Command::kNewCandidate:
      // The station ends every run under way unscored for the next
      // candidate.
      for (TestId test : kAllTests) {
        AbandonRunning(test, atMs);
      }
      break;
    case Command::kVoiture:
    case Command::kSoundRegulate:
    case Command::kExempleVcm:
    case Command::kSoundTestChronoscope:
    case Command::kRoundTestChronoscope:
    case Command::kChronoscope:
    case Command::kVcm:
    case Command::kLahy:
    case Command::kStationState:
      break;  // a window shown, a check played, a question: no run begins or ends
  }
}

void SessionDerivation::OnMessage(const LinkMessage& message, std::int64_t atMs) {
  // Stopped trials are closed before the message is placed, otherwise a report arriving after the
  // silence would be added to the old trial instead of opening a new run. This happens even for a
  // message that is then refused, since its arrival time still counts.
  CloseSilentTrials(atMs);
  // The bounds are checked ahead of every handler, so an out-of-range message never reaches the
  // figures; Refuse only counts it.
  if (const std::optional<QString> reason = OutOfBounds(message)) {
    Refuse(message, *reason);
    return;
  }
  switch (message.id) {
    case MessageKind::kChronoNext:
      OnChronoNext(message, atMs);
      break;
    case MessageKind::kChronoscope1:
    case MessageKind::kChronoscope2:
      OnChronoStats(message, atMs);
      break;
    case MessageKind::kFinishChrono1:
    case MessageKind::kFinishChrono2:
      OnFinishChrono(atMs);
      break;
    case MessageKind::kVoiture:
      OnVoiture(message, atMs);
      break;
    case MessageKind::kVtrFin:
      OnVtrFin(atMs);
      break;
    case MessageKind::kVcm:
      OnVcm(message, atMs);
      break;
    case MessageKind::kLahy:
      OnLahy(message, atMs);
      break;
    // The Lahy run is already completed by its scores message, so its end message has nothing left
    // to close. The other two tell of no run.
    case MessageKind::kLahFin:
    case MessageKind::kLinkTest:
    case MessageKind::kNoSound:
      break;
  }
}

// One message can note the same run twice, once in Touch and once in End, so the list is sorted
// and its duplicates dropped: {2, 0, 2} becomes {0, 2}. The swap leaves changed_ empty for the
// next call.
std::vector<int> SessionDerivation::TakeChanged() {
  std::vector<int> out;
  out.swap(changed_);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The runs are copied as they stand now, so several changes to one run travel as a single entry.
// TakeChanged empties the same list, so an index taken by one of the two calls is not seen by the
// other.
SessionDerivation::Changes SessionDerivation::TakeChanges() {
  Changes out;
  out.runCount = runs_.size();
  for (int index : TakeChanged()) {
    out.runs.emplace(index, runs_[size_t(index)]);
  }
  // Refused messages are only ever appended, so those from refusedTaken_ onward are exactly the
  // ones not yet handed out.
  out.refused.assign(refused_.begin() + std::ptrdiff_t(refusedTaken_), refused_.end());
  refusedTaken_ = refused_.size();
  out.unplaced = unplaced_;
  return out;
}

// `later` must be the newer batch: its runs replace those held under the same index, and its
// refused messages go after the earlier ones. The run count and the unplaced count are totals, not
// increments, so they are overwritten; adding them would count twice.
void SessionDerivation::Changes::Merge(Changes later) {
  runCount = later.runCount;
  for (auto& [index, run] : later.runs) {
    runs.insert_or_assign(index, std::move(run));
  }
  refused.insert(refused.end(), std::make_move_iterator(later.refused.begin()),
                 std::make_move_iterator(later.refused.end()));
  unplaced = later.unplaced;
}

void SessionDerivation::ApplyChanges(Changes changes) {
  // Growing first makes a default run for each new index, which the loop then fills. Batches must
  // therefore be applied in order with none left out, or a default run would stay in the list as
  // if it were real.
  runs_.resize(changes.runCount);
  for (auto& [index, run] : changes.runs) {
    if (size_t(index) < runs_.size()) {
      runs_[size_t(index)] = std::move(run);
    }
  }
  refused_.insert(refused_.end(), std::make_move_iterator(changes.refused.begin()),
                  std::make_move_iterator(changes.refused.end()));
  // Messages received this way are marked as handed out, so a later TakeChanges on the copy would
  // not pass them on again.
  refusedTaken_ = refused_.size();
  unplaced_ = changes.unplaced;
  ended_ = 0;  // a copy's runs are looked through whole
}

std::optional<int> SessionDerivation::LatestComplete(TestId test) const {
  // The search goes from the newest run back. The size is made an int before subtracting, so an
  // empty list starts at -1 and the loop does not run.
  for (int i = int(runs_.size()) - 1; i >= 0; --i) {
    if (runs_[i].test == test && runs_[i].state == RunState::kComplete) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<int> SessionDerivation::Latest() const {
  if (runs_.empty()) {
    return std::nullopt;
  }
  return int(runs_.size()) - 1;
}

std::optional<int> SessionDerivation::LatestOf(TestId test) const {
  for (int i = int(runs_.size()) - 1; i >= 0; --i) {
    if (runs_[i].test == test) {
      return i;
    }
  }
  return std::nullopt;
}

CandidateResults SessionDerivation::Deposits() const {
  CandidateResults results;
  for (TestId test : kAllTests) {
    const std::optional<int> i = LatestComplete(test);
    if (!i) {
      continue;
    }
    // The deposit is read without a test because every handler that completes a run sets it before
    // calling End with kComplete. A new way of completing a run must keep that order.
    DepositInto(results, test, *runs_[*i].deposit);
  }
  return results;
}

namespace {

// Levels are read from the interpreter as its last Recompute left them, while verdicts and
// conclusion come from what the caller gathered. It must therefore be called after the last
// Recompute.
Interpretation FromInterpreter(const ResultsInterpreter& interpreter,
                               const std::array<QString, 4>& verdicts,
                               const std::optional<QString>& conclusion) {
  Interpretation out;
  out.verdicts = verdicts;
  out.levels[int(TestId::kChronoscope)] = interpreter.ChronoscopeLevel;
  out.levels[int(TestId::kVcm)] = interpreter.VCMLevel;
  out.levels[int(TestId::kCoordination)] = interpreter.VoitureLevel;
  out.levels[int(TestId::kLahy)] = interpreter.LahyLevel;
  out.conclusion = conclusion;
  return out;
}

// A verdict is replaced only when the update carries one, so an earlier sentence survives an
// update without it. The conclusion is replaced each time, even by nothing.
void Apply(const ResultsInterpreter::Update& update, std::array<QString, 4>* verdicts,
           std::optional<QString>* conclusion) {
  if (update.chronoscope) (*verdicts)[int(TestId::kChronoscope)] = *update.chronoscope;
  if (update.vcm) (*verdicts)[int(TestId::kVcm)] = *update.vcm;
  if (update.voiture) (*verdicts)[int(TestId::kCoordination)] = *update.voiture;
  if (update.lahy) (*verdicts)[int(TestId::kLahy)] = *update.lahy;
  *conclusion = update.conclusion;
}

}  // namespace

Interpretation SessionDerivation::Interpret() const {
  // The station's results window keeps a test's verdict and level when a
  // later run closes its gate (a coordination run with no exit), so the runs
  // are replayed in order, as a results window open throughout would see them.
  ResultsInterpreter interpreter;
  // The deposits, the interpreter and vcmTaken all live across the loop: each completed run adds
  // to what the earlier ones left. Starting any of them afresh inside the loop would lose the
  // verdicts that the replay is meant to keep.
  CandidateResults results;
  bool vcmTaken = false;
  std::array<QString, 4> verdicts;
  std::optional<QString> conclusion;
  for (const TestRun& run : runs_) {
    if (run.state != RunState::kComplete || !run.deposit) {
      continue;
    }
    DepositInto(results, run.test, *run.deposit);
    vcmTaken = vcmTaken || run.test == TestId::kVcm;
    Apply(interpreter.Recompute(results, vcmTaken), &verdicts, &conclusion);
  }
  return FromInterpreter(interpreter, verdicts, conclusion);
}

// The two scores are passed on in the order the message handlers stored them, and that order
// differs by test: the mean comes first for the chronoscope, the exit count first for
// coordination, the time first for Lahy.
void DepositInto(CandidateResults& results, TestId test, const Deposit& d) {
  switch (test) {
    case TestId::kChronoscope:
      results.DepositChronoscope(d.first, d.second);
      break;
    case TestId::kVcm:
      results.DepositVcm(d.first);
      break;
    case TestId::kCoordination:
      results.DepositVoiture(d.first, d.second);
      break;
    case TestId::kLahy:
      results.DepositLahy(d.first, d.second);
      break;
  }
}

// One Recompute on a new interpreter sees only these deposits. Unlike the replay over a session's
// runs, it cannot keep a verdict from an earlier run, so the two can differ for the same final
// scores.
Interpretation Interpret(const CandidateResults& deposits, bool vcmCompleted) {
  ResultsInterpreter interpreter;
  std::array<QString, 4> verdicts;
  std::optional<QString> conclusion;
  Apply(interpreter.Recompute(deposits, vcmCompleted), &verdicts, &conclusion);
  return FromInterpreter(interpreter, verdicts, conclusion);
}

int SessionDerivation::Running(TestId test) const {
  // ended_ is cast to int because `i` goes down to -1 when nothing is found. Compared with an
  // unsigned value, -1 would become a huge number and the loop would run past the start.
  for (int i = int(runs_.size()) - 1; i >= int(ended_); --i) {
    if (runs_[i].test == test && runs_[i].state == RunState::kRunning) {
      return i;
    }
  }
  return -1;
}

// The new run is in the running state by default and is noted as changed at once. The returned
// reference is good only until the next run is added.
TestRun& SessionDerivation::Begin(TestId test, std::int64_t atMs) {
  TestRun run;
  run.test = test;
  run.startedMs = atMs;
  // An empty text and no text differ here: empty means the console started the run without a
  // reason, while no value means that no command is being handled and the run began at the
  // station.
  run.start = commandedStart_.value_or(QStringLiteral("lancé depuis le poste"));
  runs_.push_back(run);
  changed_.push_back(int(runs_.size()) - 1);
  return runs_.back();
}

void SessionDerivation::End(int index, RunState state, std::int64_t atMs) {
  runs_[index].state = state;
  runs_[index].finishedMs = atMs;
  changed_.push_back(index);
  // The mark moves only over an unbroken row of ended runs. If run 0 is running when run 1 ends,
  // it stays at 0; once run 0 ends too, it jumps to 2. Moving it past a running run would hide
  // that run from Running.
  while (ended_ < runs_.size() && runs_[ended_].state != RunState::kRunning) {
    ++ended_;
  }
}

// This time is what CloseSilentTrials measures silence from, so each handler that accepts a
// message for a run calls it. Refused messages do not, and so do not keep a trial alive.
void SessionDerivation::Touch(int index, std::int64_t atMs) {
  runs_[index].lastMessageMs = atMs;
  changed_.push_back(index);
}

std::int64_t SessionDerivation::TrialDeadline(const TestRun& run) {
  // A trial started at 1000 ms has its deadline at 1000 + 30000 + 1500 = 32500 ms.
  return run.startedMs + kTrialMs + kTrialLastReportMs;
}

namespace {

// The test each kind of message belongs to (the link test to none).
constexpr std::array<std::pair<MessageKind, TestId>, 10> kMessageTests{{
    {MessageKind::kChronoNext, TestId::kChronoscope},
    {MessageKind::kChronoscope1, TestId::kChronoscope},
    {MessageKind::kChronoscope2, TestId::kChronoscope},
    {MessageKind::kFinishChrono1, TestId::kChronoscope},
    {MessageKind::kFinishChrono2, TestId::kChronoscope},
    {MessageKind::kVoiture, TestId::kCoordination},
    {MessageKind::kVtrFin, TestId::kCoordination},
    {MessageKind::kVcm, TestId::kVcm},
    {MessageKind::kLahy, TestId::kLahy},
    {MessageKind::kLahFin, TestId::kLahy},
}};

std::optional<TestId> TestOf(MessageKind kind) {
  for (const auto& [k, test] : kMessageTests) {
    if (k == kind) {
      return test;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TestId> TestOfMessage(MessageKind kind) { return TestOf(kind); }

void ForeignRuns::MarkUnderWay(const SessionDerivation& seen) {
  marks_.clear();
  for (TestId test : kAllTests) {
    // Looking at the latest run is enough: a newer run of a test begins only once the older one
    // has ended, so no earlier run can still be under way.
    const std::optional<int> latest = seen.LatestOf(test);
    if (latest && seen.runs()[size_t(*latest)].state == RunState::kRunning) {
      marks_[test] = *latest;
    }
  }
}

// `seen` must already have taken in the message, since the answer depends on whether that message
// opened a new run there. Marks are indexes into `seen`, never into `session`.
bool ForeignRuns::Continues(const LinkMessage& message, const SessionDerivation& seen,
                            const SessionDerivation& session) {
  const std::optional<TestId> test = TestOf(message.id);
  if (!test) {
    return false;
  }
  const auto it = marks_.find(*test);
  if (it == marks_.end()) {
    return false;
  }
  const std::optional<int> latest = seen.LatestOf(*test);
  if (latest == it->second) {
    return true;  // still the run under way at the opening
  }
  // The run's index is checked against the list before it is used. An abandoned state is what a
  // closing word leaves behind; a run that completed normally does not pass, so what follows it is
  // treated as new.
  const bool endedByWord = size_t(it->second) < seen.runs().size() &&
                           seen.runs()[size_t(it->second)].state == RunState::kAbandoned;
  const std::optional<ChronoProgress> progress = ProgressOf(message);
  const bool freshStart = progress && progress->step == 1;
  // Suppose run 3 was marked and a close word abandoned it, but the station went on sending: its
  // next message opens run 4 in `seen`. That is still the old run, as long as the session has no
  // run of this test and the message is not a step 1.
  if (endedByWord && latest && !session.LatestOf(*test) && !freshStart) {
    return true;
  }
  // Once the mark is gone, later messages of this test belong to the session until MarkUnderWay is
  // called again.
  marks_.erase(it);
  return false;
}

void SessionDerivation::Refuse(const LinkMessage& message, const QString& reason) {
  // Counted in the run it would have gone to: the test's run under way, or
  // else its latest; it changes none of that run's figures.
  int index = -1;
  if (const std::optional<TestId> test = TestOf(message.id)) {
    index = Running(*test);
    // The loop does nothing when a running run was found, and otherwise stops at the newest run of
    // the test. If there is none the index stays -1, and the message is kept without a run.
    for (int i = int(runs_.size()) - 1; index < 0 && i >= 0; --i) {
      if (runs_[size_t(i)].test == *test) {
        index = i;
      }
    }
  }
  if (index >= 0) {
    ++runs_[size_t(index)].refused;
    changed_.push_back(index);
  }
  refused_.push_back(RefusedMessage{message.text, reason, index});
}

void SessionDerivation::CloseSilentTrials(std::int64_t nowMs) {
  for (int i = int(ended_); i < int(runs_.size()); ++i) {
    TestRun& run = runs_[i];
    if (run.test != TestId::kCoordination || !run.coordination.trial ||
        run.state != RunState::kRunning) {
      continue;
    }
    // Before its first report a trial has no silence to measure, so only the deadline can end it.
    // The run is given the time of its last report as its end, not the time at which the silence
    // was noticed.
    if (run.lastMessageMs > 0 && nowMs - run.lastMessageMs >= kTrialSilenceMs) {
      End(i, RunState::kTrialEnded, run.lastMessageMs);
    } else if (nowMs >= TrialDeadline(run)) {
      // A trial started at 1000 ms with its last report at 30800 ms is ended by the clock at 32500
      // ms and finishes at 31000 ms, its full 30 seconds. A last report later than that would be
      // taken as the end instead.
      End(i, RunState::kTrialEnded, std::max(run.lastMessageMs, run.startedMs + kTrialMs));
    }
  }
}

void SessionDerivation::InterruptRunning(std::int64_t atMs) {
  // Runs of all tests are ended, trials included. The figures they had received are kept, but no
  // deposit is made.
  for (int i = int(ended_); i < int(runs_.size()); ++i) {
    if (runs_[i].state == RunState::kRunning) {
      End(i, RunState::kInterrupted, atMs);
    }
  }
}

void SessionDerivation::OnChronoNext(const LinkMessage& message, std::int64_t atMs) {
  const std::optional<ChronoProgress> progress = PlausibleProgress(message);
  if (!progress) {
    ++unplaced_;
    return;
  }
  const int k = progress->step;
  const int n = progress->count;
  int index = Running(TestId::kChronoscope);
  // Within a run the steps only move forward.
  if (index >= 0 && k > 1 && k <= runs_[index].chronoscope.presented) {
    ++unplaced_;
    return;
  }
  // The examiner's start sends "1/N" before the first stimulus and the first
  // stimulus sends it again: both belong to one run. A "1/N" after the run's
  // statistics have begun is a new run.
  if (index >= 0 && k == 1 && !runs_[index].chronoscope.meanText.isEmpty()) {
    End(index, RunState::kAbandoned, atMs);
    index = -1;
  }
  if (index < 0) {
    Begin(TestId::kChronoscope, atMs);
    index = int(runs_.size()) - 1;
  }
  // The reference is taken only after a possible Begin, since adding a run may move the others.
  ChronoscopeFigures& c = runs_[index].chronoscope;
  // A jump is accepted: after 3, a 5 is taken as it comes, while a second 3 was turned away above.
  // A step lost in such a gap later shows as not received.
  c.presented = k;
  c.stepCount = n;
  c.presentedAtUs.emplace_back(k, message.arrivalNs / 1000);
  // The next statistics message uses this number to know which steps it covers.
  chronoNextPending_ = k;
  Touch(index, atMs);
}

void SessionDerivation::OnChronoStats(const LinkMessage& message, std::int64_t atMs) {
  const std::optional<double> mean = NumberField(message, 0);
  const std::optional<double> deviation = NumberField(message, 1);
  const std::optional<int> additions = IntegerField(message, 2);
  const std::optional<int> missed = IntegerField(message, 3);
  const std::optional<int> total = IntegerField(message, 4);
  // All five figures are needed before anything is touched, so an incomplete message opens no run
  // and changes none.
  if (!mean || !deviation || !additions || !missed || !total) {
    ++unplaced_;
    return;
  }
  int index = Running(TestId::kChronoscope);
  if (index < 0) {
    Begin(TestId::kChronoscope, atMs);
    index = int(runs_.size()) - 1;
  }
  ChronoscopeFigures& c = runs_[index].chronoscope;
  // This must be read before meanText is overwritten below. The first statistics of a run serve
  // only as a baseline, since a step is recovered from the difference between two messages.
  const bool first = c.meanText.isEmpty();
  // After "chrononext;k/N" the statistics cover steps 1 to k − 1; the last
  // statistics of a run, after the last stimulus, cover one step more.
  const int finished = chronoNextPending_ >= 0 ? chronoNextPending_ - 1 : c.finishedSteps + 1;
  // Leaving here keeps the pending step and the run's figures as they were.
  if (finished > kProgrammeSteps) {
    Refuse(message, QStringLiteral("statistiques de plus de %1 étapes").arg(kProgrammeSteps));
    return;
  }
  chronoNextPending_ = -1;
  // Only a message covering exactly one step more than the last can be pinned to a step. After a
  // gap or a repeat the totals are still updated, but no step is added.
  if (!first && finished == c.finishedSteps + 1) {
    ChronoscopeStep step;
    step.number = finished;
    if (*additions == c.additions + 1 && *missed == c.missed) {
      step.outcome = StepOutcome::kWrongKey;
    } else if (*missed == c.missed + 1 && *additions == c.additions) {
      step.outcome = StepOutcome::kMissed;
    } else if (*missed == c.missed && *additions == c.additions) {
      step.outcome = StepOutcome::kCorrect;
      // A mean times its number of correct answers gives the sum of their times. A mean of 300.00
      // over 2 correct answers followed by 310.00 over 3 gives 930 - 600 = 330 ms for the new
      // step.
      const int correctAfter = finished - *additions - *missed;
      const int correctBefore = c.finishedSteps - c.additions - c.missed;
      const double sum =
          std::round((*mean * correctAfter - c.mean * correctBefore) * 100.0) / 100.0;
      // Two means that no pair of reactions can give leave the step untimed.
      if (sum >= 0 && sum <= kReactionWindowMs) {
        step.reactionMs = sum;
      }
    } else {
      // The outcome is left at its default, correct, but without a time, so the test below drops
      // the step.
      ++unplaced_;  // counts that moved by more than one step
    }
    // Step numbers are kept strictly increasing, so the list holds no duplicates. A correct step
    // is stored only with its time; a wrong or missed one has none to give.
    const bool inOrder = c.steps.empty() || c.steps.back().number < step.number;
    if (inOrder && (step.outcome != StepOutcome::kCorrect || step.reactionMs)) {
      c.steps.push_back(step);
    }
  }
  const char modeDigit = message.kind.back();
  c.mode = modeDigit == '2' ? 2 : 1;
  // The new figures replace the old ones only now, because the step above was worked out from the
  // difference between them.
  c.finishedSteps = finished;
  c.mean = *mean;
  c.deviation = *deviation;
  c.additions = *additions;
  c.missed = *missed;
  c.total = *total;
  // Besides keeping the written form for the rounding check, a non-empty text marks that the run's
  // statistics have begun, which OnChronoNext and OnFinishChrono rely on.
  c.meanText = message.field(0).toByteArray();
  Touch(index, atMs);
}

void SessionDerivation::OnFinishChrono(std::int64_t atMs) {
  const int index = Running(TestId::kChronoscope);
  // The station ends every run twice, about 2.1 s apart; a run started in
  // between, before its first statistics, receives the earlier run's second
  // end, which is not its own.
  if (index >= 0 && runs_[index].chronoscope.meanText.isEmpty() &&
      LatestComplete(TestId::kChronoscope)) {
    return;
  }
  if (index < 0) {
    // The station ends every run twice, about 2.1 s apart, with the same
    // values.
    const std::optional<int> latest = LatestComplete(TestId::kChronoscope);
    // With a completed run on record, this end is taken as its repeat and passed over. Without one
    // it belongs to no run and is counted as unplaced.
    if (!latest) {
      ++unplaced_;
    }
    return;
  }
  TestRun& run = runs_[index];
  const ChronoscopeFigures& c = run.chronoscope;
  // A mean of 312.46 is deposited as 312 with no remark. A mean written "312.00" is deposited as
  // 312 too, but the remark adds that the station may hold 311.
  run.deposit = Deposit{Truncated(c.mean), c.total};
  if (MayBeRoundedUp(c.meanText, c.mean)) {
    run.differences << QStringLiteral(
                           "La moyenne %1 ms du message est arrondie à deux décimales : si la "
                           "moyenne exacte était juste en dessous, le poste a retenu %2 ms.")
                           .arg(LinkFigureText(c.meanText))
                           .arg(Truncated(c.mean) - 1);
  }
  Touch(index, atMs);
  End(index, RunState::kComplete, atMs);
}

void SessionDerivation::OnVoiture(const LinkMessage& message, std::int64_t atMs) {
  CoordinationReport report;
  const std::optional<double> m1 = NumberField(message, 0);
  const std::optional<double> m2 = NumberField(message, 1);
  const std::optional<double> mb = NumberField(message, 2);
  const std::optional<int> e1 = IntegerField(message, 3);
  const std::optional<int> e2 = IntegerField(message, 4);
  const std::optional<int> eb = IntegerField(message, 5);
  if (!m1 || !m2 || !mb || !e1 || !e2 || !eb) {
    ++unplaced_;
    return;
  }
  report.meanCar1 = *m1;
  report.meanCar2 = *m2;
  report.meanBoth = *mb;
  report.exitsCar1 = *e1;
  report.exitsCar2 = *e2;
  report.exitsBoth = *eb;
  report.arrivalMs = atMs;
  int index = Running(TestId::kCoordination);
  // The limit is tested before the check for a restarted run, so a full series refuses every
  // further report, even one whose counts went down.
  if (index >= 0 && int(runs_[index].coordination.series.size()) >= kCoordinationMaxReports) {
    Refuse(message,
           QStringLiteral("plus de %1 relevés dans un parcours").arg(kCoordinationMaxReports));
    return;
  }
  if (index >= 0 && !runs_[index].coordination.series.empty()) {
    const CoordinationReport& last = runs_[index].coordination.series.back();
    // A run started from elsewhere begins again from zero exits.
    if (report.exitsCar1 < last.exitsCar1 || report.exitsCar2 < last.exitsCar2) {
      // After a last report of 3 and 1 exits, one of 0 and 0 closes the run at that last report's
      // arrival. Equal or higher counts continue the run.
      End(index, RunState::kAbandoned, last.arrivalMs);
      index = -1;
    }
  }
  if (index < 0) {
    Begin(TestId::kCoordination, atMs);
    index = int(runs_.size()) - 1;
  }
  CoordinationFigures& c = runs_[index].coordination;
  // The number comes from the report's place in the series, not from the clock, so a lost report
  // leaves no gap in the numbering.
  report.second = int(c.series.size()) + 1;
  c.series.push_back(report);
  c.lastMeanBothText = message.field(2).toByteArray();
  Touch(index, atMs);
}

void SessionDerivation::OnVtrFin(std::int64_t atMs) {
  const int index = Running(TestId::kCoordination);
  if (index < 0) {
    ++unplaced_;
    return;
  }
  TestRun& run = runs_[index];
  const CoordinationFigures& c = run.coordination;
  // A run that ends without a report is scored from an empty one, giving 0 and 0. A last report of
  // 3 exits with a mean of 412.67 ms gives a deposit of 3 and 412.
  const CoordinationReport last = c.series.empty() ? CoordinationReport{} : c.series.back();
  // The station divides the whole off-road time, truncated, by the exit count
  // of its last report: the floor of that report's mean per exit.
  run.deposit = Deposit{last.exitsBoth, Truncated(std::floor(std::max(0.0, last.meanBoth)))};
  // This remark is added to every completed coordination run, so mayDiffer() is always true for
  // one. The rounding remark below comes on top of it when it applies.
  run.differences << QStringLiteral(
      "Calculé sur le dernier relevé du poste : une sortie de route survenue dans la dernière "
      "seconde du test compte pour le poste mais n'est dans aucun relevé.");
  if (MayBeRoundedUp(c.lastMeanBothText, last.meanBoth)) {
    run.differences << QStringLiteral(
                           "Le temps moyen %1 ms du relevé est arrondi à deux décimales : si le "
                           "temps exact était juste en dessous, le poste a retenu %2 ms.")
                           .arg(LinkFigureText(c.lastMeanBothText))
                           .arg(run.deposit->second - 1);
  }
  Touch(index, atMs);
  End(index, RunState::kComplete, atMs);
}

void SessionDerivation::OnVcm(const LinkMessage& message, std::int64_t atMs) {
  const std::optional<int> errors = IntegerField(message, 0);
  const std::optional<int> omissions = IntegerField(message, 1);
  const std::optional<int> seconds = IntegerField(message, 2);
  if (!errors || !omissions || !seconds) {
    ++unplaced_;
    return;
  }
  int index = Running(TestId::kVcm);
  if (index < 0) {
    Begin(TestId::kVcm, atMs);
    index = int(runs_.size()) - 1;
  }
  TestRun& run = runs_[index];
  // One message carries the whole result, so the run is filled and completed in a single call.
  // With 5 errors and 2 omissions the figures stay as sent, while the deposit becomes 5 + 2 = 7.
  run.vcm = VcmFigures{*errors, *omissions, *seconds};
  // The station's score adds the omissions once more to the error total, which
  // already holds them.
  run.deposit = Deposit{*errors + *omissions, 0};
  Touch(index, atMs);
  End(index, RunState::kComplete, atMs);
}

void SessionDerivation::OnLahy(const LinkMessage& message, std::int64_t atMs) {
  const std::optional<int> errors = IntegerField(message, 0);
  const std::optional<double> errorTime = NumberField(message, 1);
  const std::optional<double> meanErrorTime = NumberField(message, 2);
  const std::optional<double> totalTime = NumberField(message, 3);
  if (!errors || !errorTime || !meanErrorTime || !totalTime) {
    ++unplaced_;
    return;
  }
  int index = Running(TestId::kLahy);
  if (index < 0) {
    Begin(TestId::kLahy, atMs);
    index = int(runs_.size()) - 1;
  }
  TestRun& run = runs_[index];
  run.lahy = LahyFigures{*errors, *errorTime, *meanErrorTime, *totalTime};
  // The time goes first and the errors second, the reverse of their order in the message: 4 errors
  // with a total of 145.87 give a deposit of 145 and 4.
  run.deposit = Deposit{Truncated(*totalTime), *errors};
  if (MayBeRoundedUp(message.field(3), *totalTime)) {
    run.differences << QStringLiteral(
                           "Le temps total %1 du message est arrondi à deux décimales : si le "
                           "temps exact était juste en dessous, le poste a retenu %2.")
                           .arg(LinkFigureText(message.field(3).toByteArray()))
                           .arg(Truncated(*totalTime) - 1);
  }
  Touch(index, atMs);
  End(index, RunState::kComplete, atMs);
}

}  // namespace condora::console
