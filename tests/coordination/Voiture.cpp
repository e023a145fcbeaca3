// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/coordination/Voiture.h"

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

#include "link/MessageSink.h"
#include "link/Messages.h"
#include "platform/Platform.h"
#include "results/CandidateResults.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/PictureBox.h"
#include "widgetkit/Style.h"

namespace condora {

using coordination::CarCheck;
using coordination::CoordinationRun;

namespace {

constexpr int kOuterWidth = 905;
constexpr int kOuterHeight = 356;

// Places of the lane's children within its box.
constexpr int kRoadTop = 11;
constexpr int kRoadHeight = 220;
// The car spans 100 to 137, inside the road's 11 to 231, and neither picture moves vertically, so
// horizontal positions alone show whether a car is on its road.
constexpr int kCarTop = 100;
constexpr int kCarHeight = 37;
constexpr int kWarningLeft = 316;
constexpr int kWarningTop = 10;

const QString kExitSound = QStringLiteral("sound/Klaxon.wav");

// Readouts in the system's number format, without thousands separators.
QString Readout(double value, int decimals) {
  // Group separators are switched off on this local copy only, so 1250 reads "1250" while the
  // decimal sign still follows the locale.
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

// A lane: its box, its road and its car, and its red "SORTIE DE ROUTE".
struct LaneWidgets {
  QGroupBox* box;
  PictureBox* road;
  PictureBox* car;
  QLabel* warning;
};

// Road, car and warning are children of the box, so their positions count from its corner and the
// run's lane pixels can be used unconverted. The road is created before the car, which therefore
// stacks above it.
LaneWidgets MakeLane(QWidget* parent, const QString& caption, int left) {
  LaneWidgets lane{};
  lane.box = new QGroupBox(caption, parent);
  lane.box->setGeometry(left, 24, coordination::kLaneWidth, 237);
  lane.road = new PictureBox(lane.box, coordination::kRoadCentreLeft, kRoadTop,
                             coordination::kRoadWidth, kRoadHeight, true);
  lane.road->SetPicture(QImage(QStringLiteral(":/coordination/route.png")));
  lane.car = new PictureBox(lane.box, coordination::kCarStartLeft, kCarTop, coordination::kCarWidth,
                            kCarHeight, true);
  lane.car->SetPicture(QImage(QStringLiteral(":/coordination/voiture.png")));
  lane.warning = MakeLabel(lane.box, QStringLiteral("SORTIE DE ROUTE"), kWarningLeft, kWarningTop);
  SetTextColor(lane.warning, Qt::red);
  // The layout's place fits the narrow font it was drawn for; a wider font
  // keeps the text inside the box by moving it left.
  const int room = coordination::kLaneWidth - 3 - kWarningLeft;
  if (lane.warning->width() > room) {
    lane.warning->move(coordination::kLaneWidth - 3 - lane.warning->width(), kWarningTop);
  }
  lane.warning->hide();
  return lane;
}

}  // namespace

// Builds the widgets, then gives each timer its interval and handler. No timer starts here:
// StartRun and ArmTrialEnd do that.
TForm2::TForm2(const TestContext& context)
    : MediaPlayer2(context.platform.CreateSoundPlayer()),
      Timer1(context.platform.CreateTimer()),
      Timer2(context.platform.CreateTimer()),
      Timer3(context.platform.CreateTimer()),
      Timer4(context.platform.CreateTimer()),
      Timer5(context.platform.CreateTimer()),
      TimerForTest(context.platform.CreateTimer()),
      context_(context) {
  SetUpWindow(this, QStringLiteral("Condora - Coordination"), kOuterWidth, kOuterHeight);
  // Without a primary screen the window keeps its default place.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - kOuterWidth) / 2,
         area.y() + (area.height() - kOuterHeight) / 2);
  }

  const LaneWidgets lane1 = MakeLane(this, QStringLiteral("Voiture 1"), 30);
  GroupBox1 = lane1.box;
  Image1 = lane1.road;
  Image2 = lane1.car;
  Label4 = lane1.warning;
  // Only the first lane's caption is white.
  QPalette caption = GroupBox1->palette();
  caption.setColor(QPalette::WindowText, Qt::white);
  GroupBox1->setPalette(caption);

  // The boxes span 30 to 450 and 454 to 874, which leaves a gap of 4 pixels between them.
  const LaneWidgets lane2 = MakeLane(this, QStringLiteral("Voiture 2"), 454);
  GroupBox2 = lane2.box;
  Image3 = lane2.road;
  Image4 = lane2.car;
  Label5 = lane2.warning;

  Label12 = MakeLabel(this, QStringLiteral("Voiture 1: Gauche - A; Droite - Z."), 32, 272);
  Label13 = MakeLabel(this, QStringLiteral("Voiture 2: Gauche - O; Droite - P."), 32, 296);
  Button1 = MakeButton(this, QStringLiteral("Demarrer"), 704, 272, 75, 25);
  Button5 = MakeButton(this, QStringLiteral("Quitter"), 792, 272, 79, 25);

  // The diagnostic readouts, below the visible area and hidden.
  const auto hidden = [this](const QString& text, int x, int y) {
    QLabel* label = MakeLabel(this, text, x, y);
    label->hide();
    return label;
  };
  Label1 = hidden(QStringLiteral("0"), 32, 340);
  hidden(QStringLiteral("Temps Sortie Voiture 1 :"), 120, 340);  // Label9
  Label6 = hidden(QStringLiteral("0"), 260, 340);
  hidden(QStringLiteral("Temps Sortie Voiture 2 :"), 120, 360);  // Label10
  Label8 = hidden(QStringLiteral("0"), 260, 360);
  hidden(QStringLiteral("Nombre de sorties : "), 120, 380);  // Label11
  Label7 = hidden(QStringLiteral("0"), 260, 380);

  // The end panel, over both lanes.
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(260, 84, 407, 135);
  Panel1->setAutoFillBackground(true);
  Image5 = new PictureBox(Panel1, 6, 6, 397, 125);
  Image5->SetPicture(QImage(QStringLiteral(":/coordination/fin.png")));
  Panel1->hide();

  Timer1->SetInterval(coordination::kTickIntervalMs);
  Timer2->SetInterval(coordination::kTickIntervalMs);
  Timer3->SetInterval(coordination::kOffRoadStepMs);
  Timer4->SetInterval(coordination::kOffRoadStepMs);
  Timer5->SetInterval(coordination::kReportIntervalMs);
  TimerForTest->SetInterval(coordination::kTrialLengthMs);
  Timer1->SetHandler([this] { Timer1Timer(); });
  Timer2->SetHandler([this] { Timer2Timer(); });
  Timer3->SetHandler([this] { Timer3Timer(); });
  Timer4->SetHandler([this] { Timer4Timer(); });
  Timer5->SetHandler([this] { Timer5Timer(); });
  TimerForTest->SetHandler([this] { TimerForTestTimer(); });

  OnClick(Button1, context_.platform, [this] { Button1Click(); });
  OnClick(Button5, context_.platform, [this] { Button5Click(); });
}

TForm2::~TForm2() = default;

// Road 2 keeps its place here, and so do both cars; the road pictures are redrawn from the run's
// state after the reset.
void TForm2::FormShow() {
  run_.ResetOnShow();
  ShowRoads();
  Panel1->hide();
  Label4->hide();
  Label5->hide();
}

void TForm2::FormClose() {
  MediaPlayer2->Close();
  Button1->setEnabled(true);
}

// The run is reset before ShowRoads so that the pictures take the recentred positions. The cars
// are not reset: they start wherever they were last steered.
void TForm2::StartRun() {
  context_.platform.timingPriority().BeginRun();
  Timer1->Start();
  // EndScoredRun leaves the off-road timers as they are, so one may still be running from the
  // previous run. Unless stopped, it would add 250 ms steps to the cleared records.
  Timer3->Stop();
  Timer4->Stop();
  Timer5->Start();
  run_.ResetForStart();
  Label6->setText(QStringLiteral("00"));
  Label8->setText(QStringLiteral("00"));
  Label7->setText(QStringLiteral("00"));
  ShowRoads();
  Panel1->hide();
  Label4->hide();
  Label5->hide();
  Timer2->Start();
  // Clearing the flag here lets each run report one sound failure.
  soundFailureReported_ = false;
}

void TForm2::CloseTest() {
  Panel1->hide();
  Timer1->Stop();
  Timer2->Stop();
  Timer3->Stop();
  Timer4->Stop();
  Timer5->Stop();
  context_.platform.timingPriority().EndRun();
  MediaPlayer2->Close();
  close();
}

void TForm2::ToggleSound() { run_.ToggleSound(); }

// Ends a run early through the same steps as the end of a trial, so no score is deposited. Timer3
// and Timer4 need no test: they are started only by Timer2's tick, and wherever Timer2 is stopped
// they are stopped too.
void TForm2::AbandonRun() {
  // Read before TimerForTest is stopped, otherwise its own state would be lost from the test.
  const bool underWay =
      Timer1->IsActive() || Timer2->IsActive() || Timer5->IsActive() || TimerForTest->IsActive();
  TimerForTest->Stop();
  if (!underWay) {
    return;
  }
  TimerForTestTimer();
  Button1->setEnabled(true);
}

// At one run tick per 10 ms, 30000 ms allow about 3000 ticks, or clock 30.0. The trial thus ends
// before the clock reaches 50.0, where EndScoredRun would deposit a score.
void TForm2::ArmTrialEnd() { TimerForTest->Start(); }

void TForm2::Button1Click() {
  StartRun();
  Button1->setEnabled(false);
}

void TForm2::Button5Click() {
  CloseTest();
  Button1->setEnabled(true);
}

void TForm2::Timer1Timer() {
  // The timer is stopped during the tick and restarted only if the course goes on, so the last
  // tick leaves it stopped.
  Timer1->Stop();
  const bool goesOn = run_.RunTick();
  // Drawn on the last tick too, because RunTick bends the roads before it tests the clock.
  ShowRoads();
  if (goesOn) {
    Label1->setText(Readout(double(run_.clock()), 2));
    Timer1->Start();
  } else {
    EndScoredRun();
  }
}

void TForm2::EndScoredRun() {
  Panel1->show();
  Timer1->Stop();
  Timer5->Stop();
  context_.platform.timingPriority().EndRun();
  // The exits are current, but the time per exit uses the divisor of the last Timer5 report. With
  // 2000 ms, 3 exits at that report and a fourth since, this deposits 4 exits and 666 ms, not 500.
  context_.results.DepositVoiture(run_.DepositedExits(), run_.DepositedExitTime());
  // The callback is optional; the examiner is told either way.
  if (context_.enableResults) {
    context_.enableResults();
  }
  context_.link.SendToExaminer(VtrFinMessage());
}

void TForm2::Timer2Timer() {
  const KeyState& keys = context_.platform.keys();
  coordination::SteeringKeys down;
  down.left1 = keys.IsKeyDown(vk::A);
  down.right1 = keys.IsKeyDown(vk::Z);
  down.left2 = keys.IsKeyDown(vk::O);
  down.right2 = keys.IsKeyDown(vk::P);
  const std::array<CarCheck, 2> checks = run_.SteeringTick(down);
  ShowCars();

  // Car 1's off-road time runs on Timer4, car 2's on Timer3.
  const auto apply = [this](const CarCheck& check, QLabel* warning, Timer& offRoadTimer) {
    switch (check.state) {
      case CarCheck::kNotExamined:
        // With no key down, the warning and the off-road timer stay as they were, so a car left
        // off its road goes on gathering time.
        return;
      case CarCheck::kOnRoad:
        warning->hide();
        // Time is added in whole steps, and stopping drops the unfinished one: 600 ms off the road
        // adds 500.
        offRoadTimer.Stop();
        return;
      case CarCheck::kOffRoad:
        warning->show();
        // Set only on the tick a car leaves its road at clock 5.0 or later. An earlier exit still
        // shows the warning and sounds the horn, but adds no time, even if the car stays off past
        // 5.0.
        if (check.counted) {
          offRoadTimer.Start();
        }
        if (check.exited && run_.soundOn()) {
          PlayExitSound();
        }
        return;
    }
  };
  apply(checks[CoordinationRun::kCar1], Label4, *Timer4);
  apply(checks[CoordinationRun::kCar2], Label5, *Timer3);
  ShowFigures();
}

void TForm2::Timer3Timer() { run_.AddOffRoadStep(CoordinationRun::kCar2); }

void TForm2::Timer4Timer() { run_.AddOffRoadStep(CoordinationRun::kCar1); }

void TForm2::Timer5Timer() {
  // TakeReport also stores the divisor that DepositedExitTime uses later, so the report interval
  // affects the deposited score.
  const coordination::Report r = run_.TakeReport();
  context_.link.SendToExaminer(
      VoitureMessage(r.meanCar1, r.meanCar2, r.meanBoth, r.exitsCar1, r.exitsCar2, r.exitsBoth));
}

// Also called directly by AbandonRun. It leaves the records and the clock alone, and sends and
// deposits nothing.
void TForm2::TimerForTestTimer() {
  TimerForTest->Stop();
  context_.platform.timingPriority().EndRun();
  Panel1->show();
  Timer1->Stop();
  Timer5->Stop();
  Timer2->Stop();
  Timer3->Stop();
  Timer4->Stop();
  run_.RecentreRoads();
  ShowRoads();
}

void TForm2::PlayExitSound() {
  MediaPlayer2->Play(kExitSound, [this](const QString& message) {
    if (!soundFailureReported_) {
      // Set before the dialog opens, so a further failure while it is showing cannot open a second
      // one.
      soundFailureReported_ = true;
      context_.platform.dialogs().ShowError(this, message);
    }
  });
}

void TForm2::ShowRoads() {
  Image1->move(run_.lane(CoordinationRun::kCar1).roadLeft, kRoadTop);
  Image3->move(run_.lane(CoordinationRun::kCar2).roadLeft, kRoadTop);
}

void TForm2::ShowCars() {
  Image2->move(run_.lane(CoordinationRun::kCar1).carLeft, kCarTop);
  Image4->move(run_.lane(CoordinationRun::kCar2).carLeft, kCarTop);
}

// Refreshed on every steering tick, whether or not a key is down, since the off-road timers add
// time between looks.
void TForm2::ShowFigures() {
  const coordination::Lane& car1 = run_.lane(CoordinationRun::kCar1);
  const coordination::Lane& car2 = run_.lane(CoordinationRun::kCar2);
  Label6->setText(Readout(double(car1.offRoadTime), 0));
  Label8->setText(Readout(double(car2.offRoadTime), 0));
  Label7->setText(Readout(double(car1.exits + car2.exits), 0));
}

}  // namespace condora
