// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The VCM window in simulated time: the timeline of a question, whole
// series and their scores, the example and its correction, closing the
// window part-way, and the layout.

#include "tests/vcm/Unit5.h"

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "link/MessageSink.h"
#include "platform/SimulatedPlatform.h"
#include "results/CandidateResults.h"
#include "widgetkit/PictureBox.h"

namespace condora {
namespace {

using vcm::Marks;

// Marks follow the order of the panel's rows: traffic lights, road signs, cyclists, vehicles,
// pedestrians.
constexpr Marks kNone{};
constexpr Marks kAll{true, true, true, true, true};

// From a run of the sequencer to the question panel: warning, blank,
// photograph, then 10 ms.
constexpr int kWarning = 2000;
constexpr int kBlank = 1500;
constexpr int kShown = 2000;
// 2000 + 1500 + 2000 + 10 = 5510 ms. Five questions answered without a pause take 27,550 ms, which
// is the 27 seconds in several of the expected messages.
constexpr int kToPanel = kWarning + kBlank + kShown + 10;

// The right answers of the five photographs, in order.
const Marks kRight[] = {
    {false, true, false, true, false},  // 01
    {true, true, false, false, false},  // 03
    {false, false, false, true, true},  // 04
    {false, true, false, true, false},  // 07
    {false, true, false, true, false},  // 11
};

// Runs the tests from a directory of their own, holding what the example
// needs, and returns to where they were.
class WorkingDirectory {
 public:
  // The old path is read while the members are initialized, before the constructor's body changes
  // directory.
  WorkingDirectory() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
  // Runs before dir_ is destroyed, so the temporary directory is no longer the current one when it
  // is removed.
  ~WorkingDirectory() { QDir::setCurrent(previous_); }
  void PutExample(const QByteArray& bytes) {
    QDir(dir_.path()).mkpath(QStringLiteral("img/vcm"));
    QFile file(dir_.filePath(QStringLiteral("img/vcm/exemple.jpg")));
    // A failed ASSERT leaves only this helper; the calling test carries on, with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void PutShippedExample() {
    QFile shipped(QStringLiteral(CONDORA_SOURCE_DIR "/img/vcm/exemple.jpg"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    PutExample(shipped.readAll());
  }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

class VcmWindowTest : public ::testing::Test {
 protected:
  // isEnabled() on a child also takes its parents into account. Where the tests want Button2's own
  // flag while the group is off, they use isEnabledTo(GroupBox1) instead.
  bool PanelOpen() const { return form.GroupBox1->isEnabled() && form.Button2->isEnabled(); }

  // The number of the test photograph on show, 0 for none.
  int ShownPicture() const {
    // The window is mostly never shown in these tests, so isVisible() would be false throughout.
    // isVisibleTo(&form) tells what would be seen if it were shown.
    int shown = 0;
    for (int n = 1; n <= vcm::kPictureCount; ++n) {
      if (form.images[std::size_t(n - 1)]->isVisibleTo(&form)) {
        EXPECT_EQ(shown, 0) << "two photographs at once";
        shown = n;
      }
    }
    return shown;
  }

  // Brings the boxes to exactly `marks`, clicking only where they differ. It needs an open panel,
  // since click() on a disabled button does nothing.
  void Tick(const Marks& marks) {
    for (std::size_t c = 0; c < marks.size(); ++c) {
      if (marks[c] != form.checkBoxes[c]->isChecked()) {
        form.bitBtns[c]->click();
      }
    }
  }

  // Waits for the panel, ticks `marks`, thinks `thinkMs`, presses "OK".
  void Answer(const Marks& marks, int thinkMs = 0) {
    // Assumes that a warning has just begun. The click below starts the next warning at the same
    // simulated instant, so calls can follow one another without drift.
    platform.Advance(kToPanel);
    ASSERT_TRUE(PanelOpen());
    Tick(marks);
    platform.Advance(thinkMs);
    form.Button2->click();
  }

  void AnswerAll(const std::array<Marks, 5>& marks, int thinkMs = 0) {
    for (const Marks& m : marks) {
      Answer(m, thinkMs);
    }
  }

  // The order of these members matters: form's context refers to the first three and its callback
  // counts in resultsEnabled, so they are built before form and destroyed after it.
  SimulatedPlatform platform;
  RecordingSink sink;
  CandidateResults results;
  int resultsEnabled = 0;
  TForm5 form{TestContext{platform, sink, results, [this] { ++resultsEnabled; }}};
};

const std::array<Marks, 5> kPerfect = {kRight[0], kRight[1], kRight[2], kRight[3], kRight[4]};
const std::array<Marks, 5> kEmpty = {kNone, kNone, kNone, kNone, kNone};

TEST_F(VcmWindowTest, AtCreationTheWarningShowsAndNothingCanBeAnswered) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Condora - VCM"));
  EXPECT_TRUE(form.Label2->isVisibleTo(&form));
  EXPECT_EQ(form.Label2->text(), QStringLiteral("Attention! Une image va apparaitre"));
  EXPECT_EQ(form.GroupBox1->title(), QStringLiteral("Qu'avez vous vu sur la photo?"));
  EXPECT_FALSE(form.Button2->isEnabled());
  EXPECT_FALSE(form.Button4->isVisibleTo(&form));
  EXPECT_FALSE(form.FinImage->isVisibleTo(&form));
  EXPECT_EQ(ShownPicture(), 0);
  EXPECT_FALSE(form.VCMTaken);
  for (const PictureBox* image : form.images) {
    EXPECT_TRUE(image->picture().isNull()) << "photographs load when first shown";
  }
  // Creation starts no timer; the warning stays up until a start.
  EXPECT_EQ(platform.ArmedTimerCount(), 0);
}

TEST_F(VcmWindowTest, EachQuestionFollowsWarningBlankPhotographPanel) {
  // Each pass of the loop below begins at the start of a warning: the first from this click, the
  // others from the "OK" that ends the pass before.
  form.Button1->click();
  const int pictures[] = {1, 3, 4, 7, 11};
  for (const int number : pictures) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(form.Label2->isVisibleTo(&form));
    EXPECT_FALSE(form.GroupBox1->isEnabled());
    EXPECT_FALSE(form.Button2->isEnabled());
    // Each limit is checked 1 ms before and then exactly on it, so a step that is early or late by
    // a single millisecond fails.
    platform.Advance(kWarning - 1);
    EXPECT_TRUE(form.Label2->isVisibleTo(&form));
    platform.Advance(1);
    EXPECT_FALSE(form.Label2->isVisibleTo(&form));
    EXPECT_EQ(ShownPicture(), 0);
    platform.Advance(kBlank - 1);
    EXPECT_EQ(ShownPicture(), 0);
    platform.Advance(1);
    EXPECT_EQ(ShownPicture(), number);
    EXPECT_EQ(form.images[std::size_t(number - 1)]->picture().size(), QSize(800, 600));
    platform.Advance(kShown - 1);
    EXPECT_EQ(ShownPicture(), number);
    platform.Advance(1);
    EXPECT_EQ(ShownPicture(), 0);
    // For 10 ms the button's own flag is on while its group is still off, so a click does nothing
    // yet.
    EXPECT_TRUE(form.Button2->isEnabledTo(form.GroupBox1));
    EXPECT_FALSE(form.GroupBox1->isEnabled());
    platform.Advance(9);
    EXPECT_FALSE(PanelOpen());
    platform.Advance(1);
    EXPECT_TRUE(PanelOpen());
    // No time limit on the answer.
    platform.Advance(600000);
    EXPECT_TRUE(PanelOpen());
    EXPECT_EQ(ShownPicture(), 0);
    form.Button2->click();
  }
  // One message, sent by the fifth "OK"; the four before it only moved the series on.
  EXPECT_EQ(sink.sent.size(), 1u);
  // Only the five photographs shown were loaded.
  for (int n = 1; n <= vcm::kPictureCount; ++n) {
    const bool shown = n == 1 || n == 3 || n == 4 || n == 7 || n == 11;
    EXPECT_EQ(!form.images[std::size_t(n - 1)]->picture().isNull(), shown) << n;
  }
}

TEST_F(VcmWindowTest, APerfectSeriesScoresZero) {
  form.Button1->click();
  AnswerAll(kPerfect, 1000);
  EXPECT_FALSE(form.Panel1->isVisibleTo(&form));
  EXPECT_TRUE(form.FinImage->isVisibleTo(&form));
  EXPECT_EQ(results.VCMErrors(), 0);
  EXPECT_EQ(resultsEnabled, 1);
  // 5 × (5.51 s + 1 s) = 32.55 s.
  ASSERT_EQ(sink.sent.size(), 1u);
  // The fields are errors, omissions and whole seconds, each followed by a semicolon.
  EXPECT_EQ(sink.sent[0], QByteArray("vcm;0;0;32;"));
  EXPECT_EQ(form.Label4->text(), QStringLiteral("0"));
  EXPECT_EQ(form.Label6->text(), QStringLiteral("0"));
  EXPECT_EQ(form.Label12->text(), QStringLiteral("32"));
  EXPECT_FALSE(form.Button1->isEnabled()) << "stays disabled until the window is closed";
  // MenuTimer was started by the button as well, but it fired at 15 s, well inside the 32.55 s of
  // the series.
  EXPECT_EQ(platform.ArmedTimerCount(), 0);
}

TEST_F(VcmWindowTest, AnEmptySeriesMissesTwoCategoriesAPhotograph) {
  form.StartRun();
  AnswerAll(kEmpty);
  ASSERT_EQ(sink.sent.size(), 1u);
  // Each key holds two right categories, so five empty answers miss 10. A missed category counts
  // once as an error and once as an omission, which makes the deposited sum 20.
  EXPECT_EQ(sink.sent[0], QByteArray("vcm;10;10;27;"));
  EXPECT_EQ(results.VCMErrors(), 20);
  EXPECT_EQ(form.Label4->text(), QStringLiteral("10"));
  EXPECT_EQ(form.Label6->text(), QStringLiteral("10"));
}

TEST_F(VcmWindowTest, EachPhotographIsScoredAgainstItsOwnKey) {
  form.StartRun();
  // 03 left unanswered: 2 and 2; 04 with every box ticked: 3 and 0.
  AnswerAll({kRight[0], kNone, kAll, kRight[3], kRight[4]});
  // Indexed by the order of the questions, not by photograph number: q[1] is photograph 03 and
  // q[2] is 04.
  const auto& q = form.series().questions();
  EXPECT_EQ(q[1].errors, 2);
  EXPECT_EQ(q[1].omissions, 2);
  EXPECT_EQ(q[2].errors, 3);
  EXPECT_EQ(q[2].omissions, 0);
  ASSERT_EQ(sink.sent.size(), 1u);
  // 2 + 3 errors and 2 + 0 omissions, hence the 7 deposited.
  EXPECT_EQ(sink.sent[0], QByteArray("vcm;5;2;27;"));
  EXPECT_EQ(results.VCMErrors(), 7);
}

TEST_F(VcmWindowTest, TheBoxesAreEmptyAtEveryNewPanel) {
  form.StartRun();
  for (int i = 0; i < 5; ++i) {
    platform.Advance(kToPanel);
    ASSERT_TRUE(PanelOpen());
    // Checked again when the panel opens, besides the check right after "OK", so that nothing in
    // the warning or photograph steps can leave a tick behind.
    EXPECT_EQ(form.TickedBoxes(), kNone) << "question " << i;
    Tick(kAll);
    form.Button2->click();
    EXPECT_EQ(form.TickedBoxes(), kNone);
  }
}

TEST_F(VcmWindowTest, TheTimeIsTruncatedToWholeSeconds) {
  form.StartRun();
  // 27.55 s of sequence and 20.35 s of thinking: 47.9 s.
  AnswerAll(kPerfect, 4070);
  ASSERT_EQ(sink.sent.size(), 1u);
  // Rounding would give 48.
  EXPECT_EQ(sink.sent[0], QByteArray("vcm;0;0;47;"));
}

TEST_F(VcmWindowTest, TheCategoryButtonsToggleTheirBoxes) {
  form.StartRun();
  platform.Advance(kToPanel);
  for (std::size_t c = 0; c < form.bitBtns.size(); ++c) {
    form.bitBtns[c]->click();
    EXPECT_TRUE(form.checkBoxes[c]->isChecked());
    form.bitBtns[c]->click();
    EXPECT_FALSE(form.checkBoxes[c]->isChecked());
    // The box also takes clicks directly, without going through the category button.
    form.checkBoxes[c]->click();
    EXPECT_TRUE(form.checkBoxes[c]->isChecked());
  }
}

TEST_F(VcmWindowTest, ALocalStartCountsAsTakenAfterFifteenSeconds) {
  form.Button1->click();
  EXPECT_FALSE(form.Button1->isEnabled());
  platform.Advance(14999);
  EXPECT_FALSE(form.VCMTaken);
  platform.Advance(1);
  EXPECT_TRUE(form.VCMTaken) << "while the series is still under way";
  // The first panel is still waiting for its answer, so the flag can only have come from the
  // timer, not from the end of a series.
  EXPECT_TRUE(sink.sent.empty());
}

// A series closed before its end and before 15 s does not count; one that
// reaches its end counts however it was started, so the station agrees with
// the console, which sees its score.
TEST_F(VcmWindowTest, AnEarlyCloseDoesNotCountAndACompletedSeriesDoes) {
  form.Button1->click();
  platform.Advance(10000);
  form.Button5->click();  // "Quitter"
  EXPECT_TRUE(form.Button1->isEnabled());
  // Long past the 15 s, to show that closing stopped the timer and didn't merely delay it.
  platform.Advance(60000);
  EXPECT_FALSE(form.VCMTaken);

  form.Button1->click();
  // The 15 s begin afresh at each start. Had the 10 s of the first attempt counted, this would
  // make 24 s and the flag would be set.
  platform.Advance(14000);
  form.CloseTest();
  platform.Advance(60000);
  EXPECT_FALSE(form.VCMTaken);

  form.StartRun();  // "govcm"
  // Enabled since the close above, and an examiner's start leaves it so.
  EXPECT_TRUE(form.Button1->isEnabled());
  AnswerAll(kPerfect);
  EXPECT_TRUE(form.VCMTaken) << "set at the end of the series, not 15 s after a local start";

  form.ForgetTaken();  // the next candidate
  EXPECT_FALSE(form.VCMTaken);
  form.Button1->click();
  platform.Advance(14000);
  form.ForgetTaken();  // a new candidate mid-series: its pending flag goes too
  // 16 s after the start, so a timer still running would have fired by now.
  platform.Advance(2000);
  EXPECT_FALSE(form.VCMTaken);
}

TEST_F(VcmWindowTest, ASecondSeriesShowsTheSamePhotographsAndScoresFromZero) {
  form.Button1->click();
  AnswerAll(kEmpty);
  EXPECT_EQ(results.VCMErrors(), 20);
  // A completed local series leaves Button1 disabled, and only closing enables it again; without
  // this the next click would do nothing.
  form.close();
  form.Button1->click();
  EXPECT_TRUE(form.Panel1->isVisibleTo(&form));
  EXPECT_FALSE(form.FinImage->isVisibleTo(&form));
  std::vector<int> shown;
  for (const Marks& m : kPerfect) {
    // Stops at the very instant the photograph appears, so that it can be noted before going on to
    // the panel.
    platform.Advance(kWarning + kBlank);
    shown.push_back(ShownPicture());
    platform.Advance(kShown + 10);
    Tick(m);
    form.Button2->click();
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 3, 4, 7, 11}));
  ASSERT_EQ(sink.sent.size(), 2u);
  EXPECT_EQ(sink.sent[1], QByteArray("vcm;0;0;27;"));
  // The second deposit replaces the first 20 and isn't added to it.
  EXPECT_EQ(results.VCMErrors(), 0);
}

TEST_F(VcmWindowTest, AStartPartWayBeginsAgainFromTheFirstPhotograph) {
  form.StartRun();
  Answer(kAll);   // 01: three wrong marks
  Answer(kNone);  // 03: two missed
  // One second into the third question's warning, so Timer2 is running when the second start
  // comes.
  platform.Advance(1000);
  form.StartRun();
  // Simulated time moves only through Advance and AdvanceUntil, so this is still the instant of
  // the start.
  const Ticks restart = platform.NowTicks();
  EXPECT_EQ(form.series().currentQuestion(), 0);
  ASSERT_TRUE(platform.AdvanceUntil([this] { return ShownPicture() != 0; }, 10000));
  EXPECT_EQ(ShownPicture(), 1);
  ASSERT_TRUE(platform.AdvanceUntil([this] { return PanelOpen(); }, 10000));
  // The warning already running when the second start came kept its
  // deadline: the first photograph comes 1 s early.
  EXPECT_EQ(TickDiff(platform.NowTicks(), restart), kToPanel - 1000);
  Tick(kRight[0]);
  form.Button2->click();
  for (int i = 1; i < 5; ++i) {
    Answer(kRight[i]);
  }
  ASSERT_EQ(sink.sent.size(), 1u) << "nothing is sent before a series ends";
  // The time counts from the second start: 4.51 s + 4 × 5.51 s.
  EXPECT_EQ(sink.sent[0], QByteArray("vcm;0;0;26;"));
}

TEST_F(VcmWindowTest, ClosedDuringAWarningTheSeriesStaysWhereItWas) {
  form.StartRun();
  Answer(kRight[0]);
  // Partway through the second warning, where only Timer2 is running, and closing stops that one.
  platform.Advance(1000);
  form.CloseTest();
  platform.Advance(120000);
  EXPECT_EQ(ShownPicture(), 0);
  EXPECT_FALSE(PanelOpen());
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_EQ(results.VCMErrors(), 0);
  // StartRun doesn't start MenuTimer, so nothing at all is left pending.
  EXPECT_EQ(platform.ArmedTimerCount(), 0);
  // It can be started again.
  form.ShowWindow();
  EXPECT_TRUE(form.Button1->isEnabled());
  form.Button1->click();
  AnswerAll(kPerfect);
  ASSERT_EQ(sink.sent.size(), 1u);
  form.close();
}

TEST_F(VcmWindowTest, ClosedDuringAPhotographTheSeriesCanBeContinued) {
  form.StartRun();
  // 500 ms into the exposure. Timer4 isn't among the timers that closing stops, so 1500 ms later
  // it hides the photograph and starts Timer1, which opens the panel after 10 ms more.
  platform.Advance(kWarning + kBlank + 500);
  form.CloseTest();
  platform.Advance(60000);
  EXPECT_TRUE(PanelOpen()) << "the photograph's end still opens the panel";
  form.ShowWindow();
  Tick(kRight[0]);
  form.Button2->click();
  // Closed with the panel open: it stays open.
  platform.Advance(kToPanel);
  form.close();
  platform.Advance(60000);
  EXPECT_TRUE(PanelOpen());
  form.ShowWindow();
  Tick(kRight[1]);
  form.Button2->click();
  for (int i = 2; i < 5; ++i) {
    Answer(kRight[i]);
  }
  ASSERT_EQ(sink.sent.size(), 1u);
  // The seconds are left out of the comparison: the clock runs from the start of the series, so
  // the time spent closed counts too.
  EXPECT_TRUE(sink.sent[0].startsWith("vcm;0;0;"));
  form.close();
}

TEST_F(VcmWindowTest, TheExampleShowsItsPhotographThenMarksTheWrongAnswersInRed) {
  WorkingDirectory dir;
  // Has to be in place before the photograph is due, since the file is opened only at that moment.
  dir.PutShippedExample();
  form.ShowExample();
  EXPECT_EQ(form.exampleKey, QStringLiteral("01010"));
  EXPECT_TRUE(form.Panel1->isVisibleTo(&form));
  EXPECT_TRUE(form.Label2->isVisibleTo(&form));
  EXPECT_FALSE(form.Button2->isVisibleTo(&form));
  EXPECT_TRUE(form.Button4->isVisibleTo(&form));
  EXPECT_FALSE(form.Button4->isEnabledTo(form.GroupBox1));
  EXPECT_FALSE(form.GroupBox1->isEnabled());
  platform.Advance(kWarning);
  EXPECT_FALSE(form.Label2->isVisibleTo(&form));
  platform.Advance(kBlank);
  EXPECT_TRUE(form.Image1->isVisibleTo(&form));
  EXPECT_EQ(form.Image1->picture().size(), QSize(800, 600));
  EXPECT_EQ(ShownPicture(), 0);
  platform.Advance(kShown);
  EXPECT_FALSE(form.Image1->isVisibleTo(&form));
  // The same two steps as in the test: first the button's own flag, then the group 10 ms later.
  EXPECT_TRUE(form.Button4->isEnabledTo(form.GroupBox1));
  EXPECT_FALSE(form.GroupBox1->isEnabled());
  platform.Advance(10);
  EXPECT_TRUE(form.GroupBox1->isEnabled());

  // Traffic lights ticked wrongly, road signs rightly, vehicles missed.
  Tick({true, true, false, false, false});
  form.Button4->click();
  const auto caption = [this](int c) {
    return form.bitBtns[std::size_t(c)]->palette().color(QPalette::Active, QPalette::ButtonText);
  };
  // Red marks both kinds of mistake: category 0 was ticked without being in the key, category 3
  // was in it but not ticked.
  EXPECT_EQ(caption(0), QColor(Qt::red));
  EXPECT_EQ(caption(1), QColor(Qt::black));
  EXPECT_EQ(caption(2), QColor(Qt::black));
  EXPECT_EQ(caption(3), QColor(Qt::red));
  EXPECT_EQ(caption(4), QColor(Qt::black));
  // The candidate's ticks have been replaced by the key's answer.
  EXPECT_EQ(form.TickedBoxes(), (Marks{false, true, false, true, false}));
  EXPECT_TRUE(form.Image1->isVisibleTo(&form));
  EXPECT_TRUE(sink.sent.empty()) << "the example counts nowhere";
  EXPECT_EQ(resultsEnabled, 0);

  // A start undoes the marks.
  form.StartRun();
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(caption(c), QColor(Qt::black));
  }
  EXPECT_EQ(form.TickedBoxes(), kNone);
  EXPECT_FALSE(form.Image1->isVisibleTo(&form));
  EXPECT_TRUE(form.Button2->isVisibleTo(&form));
  EXPECT_FALSE(form.Button4->isVisibleTo(&form));
}

TEST_F(VcmWindowTest, AnExampleWhosePictureCannotBeReadStopsWithAnErrorBox) {
  enum Case { kMissing, kUnreadable, kFifo };
  for (const Case c : {kMissing, kUnreadable, kFifo}) {
    // Names the case in the message of a failure, since all three run through the same checks.
    SCOPED_TRACE(c == kMissing ? "missing file" : c == kUnreadable ? "unreadable file" : "FIFO");
    WorkingDirectory dir;
    if (c == kUnreadable) {
      dir.PutExample("not a picture");
    }
    if (c == kFifo) {
#ifdef Q_OS_UNIX
      // Opening it for reading would wait for a writer that never comes.
      QDir().mkpath(QStringLiteral("img/vcm"));
      // The relative path works because WorkingDirectory has made its temporary directory the
      // current one. Each pass gets a new one, so no file is left over from the case before.
      ASSERT_EQ(::mkfifo("img/vcm/exemple.jpg", 0600), 0);
#else
      continue;
#endif
    }
    // The recorder outlives each pass, so it is emptied for the count below to cover this case
    // alone.
    platform.recorder().errors.clear();
    form.ShowExample();
    // The file is read when the photograph is due, not when the example starts, so the error
    // appears only after the warning and the blank.
    platform.Advance(kWarning + kBlank);
    ASSERT_EQ(platform.recorder().errors.size(), 1u);
    EXPECT_TRUE(platform.recorder().errors[0].contains(QStringLiteral("img/vcm/exemple.jpg")));
    EXPECT_FALSE(form.Image1->isVisibleTo(&form));
    platform.Advance(60000);
    EXPECT_FALSE(form.Button4->isEnabledTo(form.GroupBox1));
    EXPECT_FALSE(form.GroupBox1->isEnabled());
    // The chain stopped in Timer6Timer, so neither Timer7 nor Timer1 was ever started.
    EXPECT_EQ(platform.ArmedTimerCount(), 0);
  }
  // The station goes on: a series runs as ever.
  form.StartRun();
  // The failed example left the panel disabled and the other "OK" in place; the start has to undo
  // both for these answers to get through.
  AnswerAll(kPerfect);
  ASSERT_EQ(sink.sent.size(), 1u);
}

TEST_F(VcmWindowTest, TheExaminerGroupIsOutOfSightAndItsButtonsOutOfReach) {
  EXPECT_FALSE(form.GroupBox2->isVisibleTo(&form));
  EXPECT_GE(form.GroupBox2->x(), form.width());
  EXPECT_EQ(form.GroupBox2->title(), QStringLiteral("TO PUT IN SERVER SCREEN"));
  for (const QLabel* label : {form.Label4, form.Label6, form.Label12}) {
    EXPECT_EQ(label->text(), QStringLiteral("..."));
  }
  EXPECT_FALSE(form.Button3->isVisibleTo(&form));
  EXPECT_FALSE(form.Button6->isVisibleTo(&form));
  // click() works on a hidden button as long as it is enabled, so an armed timer below would
  // reveal a connected handler.
  form.Button3->click();
  form.Button6->click();
  EXPECT_EQ(platform.ArmedTimerCount(), 0);
}

TEST_F(VcmWindowTest, EveryCaptionFitsItsButtonAndTheRowsDoNotOverlap) {
  form.ShowExample();  // both "OK"s have been visible; the layout is the same
  std::vector<QPushButton*> buttons(form.bitBtns.begin(), form.bitBtns.end());
  // Button4 isn't listed because it has the same caption and geometry as Button2.
  buttons.insert(buttons.end(), {form.Button1, form.Button2, form.Button5});
  for (const QPushButton* button : buttons) {
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    // Asks for 8 pixels more than the text itself, as room for the button's frame.
    EXPECT_LE(text + 8, button->width()) << button->text().toStdString();
  }
  const QRect panel = form.GroupBox1->rect();
  for (std::size_t c = 0; c < form.icons.size(); ++c) {
    const QRect icon = form.icons[c]->geometry();
    EXPECT_FALSE(icon.isEmpty());
    EXPECT_TRUE(panel.contains(icon)) << c;
    EXPECT_FALSE(icon.intersects(form.bitBtns[c]->geometry())) << c;
    // Only the 13 by 13 square at the box's corner is tested, not its 17 by 17 widget: the
    // cyclists' box starts at 10 and its widget covers column 26, where that row's icon begins.
    const QRect indicator(form.checkBoxes[c]->pos(), QSize(13, 13));
    EXPECT_FALSE(icon.intersects(indicator)) << c;
  }
  EXPECT_TRUE(form.Panel1->rect().contains(form.Label2->geometry()));
}

}  // namespace
}  // namespace condora
