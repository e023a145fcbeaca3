// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/lahy/Unit6.h"

#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include "link/MessageSink.h"
#include "link/Messages.h"
#include "platform/Platform.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/PictureBox.h"
#include "widgetkit/Style.h"

namespace condora {

namespace {

// Runs the window in which a dot is steered along a contour picture and the run is scored. The
// rules are in run_, which works on canvas_; on a Timer1 tick the window reads the four keys,
// passes them to run_.Tick and turns the answer into dot, trace, lights, horn and readouts.
// FormShow starts that tick whether or not a run is under way, and StartRun begins the run itself.
// The tick that brings scores leads to EndRun, which deposits and sends them; AbandonRun ends a
// run without that step.
const QString kContourPath = QStringLiteral(":/lahy/contour.bmp");
const QString kErrorSound = QStringLiteral("sound/Klaxon.wav");

QString FirstInstruction() {
  return QStringLiteral(
      "Veuillez placer le rond rouge sur le rond noir gauche avant de demarrer le test");
}

QString InstructionAfterRun() {
  return QStringLiteral(
      "Veuillez placer le rond rouge sur le rond noir à gauche avant de demarrer le test");
}

// Called from the constructor's initializer list, before the window is set up, hence the dialog
// without a parent. On failure the null picture is still returned, and the canvas is built from
// it.
QImage LoadContour(Platform& platform) {
  QImage picture(kContourPath);
  if (picture.isNull()) {
    platform.dialogs().ShowError(
        nullptr, QStringLiteral("Impossible de charger l'image %1").arg(kContourPath));
  }
  return picture;
}

// Two decimals in the default locale: 2.5 reads "2,50" in French and "2.50" in English.
QString Fixed(double value) { return QLocale().toString(value, 'f', 2); }

QString ColourText(PixelColour colour) {
  return colour ? QColor(*colour).name() : QStringLiteral("invalide");
}

}  // namespace

// canvas_ must be declared before run_ in the class: members are built in that order, and run_
// takes canvas_ as its argument.
TForm6::TForm6(const TestContext& context)
    : MediaPlayer1(context.platform.CreateSoundPlayer()),
      Timer1(context.platform.CreateTimer()),
      Timer2(context.platform.CreateTimer()),
      context_(context),
      canvas_(LoadContour(context.platform)),
      run_(canvas_) {
  SetUpWindow(this, QStringLiteral("Condora - Lahy"), 607, 457);
  move(218, 227);

  Image1 = new PictureBox(this, QRect(LahyRun::kPictureOrigin, LahyRun::kPictureSize));
  Image1->SetPicture(canvas_.picture());
  Image2 = new PictureBox(this, QRect(LahyRun::kDotStart, LahyRun::kDotSize), true);
  Image2->SetPicture(QImage(QStringLiteral(":/lahy/rond.png")));
  // Both lights have the same corner, so Timer1Timer hides one when it shows the other.
  Image3 = new PictureBox(this, 540, 246, 33, 105, true);
  Image3->SetPicture(QImage(QStringLiteral(":/lahy/feu_vert.png")));
  Image4 = new PictureBox(this, 540, 246, 37, 105, true);
  Image4->SetPicture(QImage(QStringLiteral(":/lahy/feu_rouge.png")));
  Image5 = new PictureBox(this, 72, 184, 425, 129);
  Image5->SetPicture(QImage(QStringLiteral(":/lahy/fin.png")));
  Image5->SetTransparent(false);

  Label14 = MakeLabel(this, FirstInstruction(), 112, 16, true);
  Label12 = MakeLabel(this, QStringLiteral("Haut - Q; Bas - S"), 48, 360);
  Label13 = MakeLabel(this, QStringLiteral("Gauche - L; Droite - M"), 48, 380);
  Button1 = MakeButton(this, QStringLiteral("Demarrer"), 370, 360, 71, 25);
  Button2 = MakeButton(this, QStringLiteral("Quitter"), 450, 360, 63, 25);

  // The readouts, out of the window and hidden.
  GroupBox1 = new QGroupBox(QStringLiteral("TO PUT IN SERVER SCREEN"), this);
  GroupBox1->setGeometry(640, 40, 220, 110);
  MakeLabel(GroupBox1, QStringLiteral("Nb Erreurs :"), 10, 20);
  Label4 = MakeLabel(GroupBox1, QStringLiteral("0"), 130, 20);
  MakeLabel(GroupBox1, QStringLiteral("Tps en Erreur :"), 10, 40);
  Label5 = MakeLabel(GroupBox1, QStringLiteral("0"), 130, 40);
  MakeLabel(GroupBox1, QStringLiteral("Tps moyen erreur :"), 10, 60);
  Label8 = MakeLabel(GroupBox1, QStringLiteral("0"), 130, 60);
  MakeLabel(GroupBox1, QStringLiteral("Tps total :"), 10, 80);
  Label9 = MakeLabel(GroupBox1, QStringLiteral("0"), 130, 80);
  GroupBox1->hide();
  Label1 = MakeLabel(this, QString(), 640, 160);
  Label10 = MakeLabel(this, QString(), 640, 180);
  Label11 = MakeLabel(this, QString(), 700, 180);
  Label1->hide();
  Label10->hide();
  Label11->hide();

  Image3->hide();
  Image4->hide();
  Image5->hide();

  // The interval is set here, but the tick starts in FormShow.
  Timer1->SetInterval(LahyRun::kTickMs);
  Timer1->SetHandler([this] { Timer1Timer(); });
  Timer2->SetInterval(5000);
  Timer2->SetHandler([this] { Timer2Timer(); });

  OnClick(Button1, context_.platform, [this] { Button1Click(); });
  OnClick(Button2, context_.platform, [this] { Button2Click(); });
}

TForm6::~TForm6() = default;

// run_.Show() comes first because the dot is then placed where run_ says it is. Both lights stay
// dark until a sample gives a colour to show.
void TForm6::FormShow() {
  run_.Show();
  Image3->hide();
  Image4->hide();
  Image2->move(run_.dotPosition());
  Timer1->Start();
}

// Timer1 is not stopped here; Button2Click does that itself before closing.
void TForm6::FormClose() {
  Button1->setEnabled(true);
  MediaPlayer1->Close();
}

// "Demarrer" stays disabled after the run has ended: FormClose and AbandonRun are what enable it
// again.
void TForm6::Button1Click() {
  canvas_.RestoreClean();
  Image1->SetPicture(canvas_.picture());
  Button1->setEnabled(false);
  StartRun();
  Timer2->Start();
  SetInstruction(QStringLiteral("START!"));
}

void TForm6::StartRun() {
  run_.Start();
  // Lets a sound failure be reported once more in the new run.
  soundFailureReported_ = false;
  Image5->hide();
}

void TForm6::Button2Click() {
  Timer1->Stop();
  close();
}

void TForm6::CloseTest() {
  MediaPlayer1->Close();
  close();
}

void TForm6::ShowTest() {
  Image5->hide();
  ShowWindow();
}

void TForm6::RefreshTest() {
  close();
  ShowWindow();
}

void TForm6::AbandonRun() {
  run_.Abandon();
  Button1->setEnabled(true);
}

void TForm6::ClearTrace() {
  canvas_.RestoreClean();
  Image1->SetPicture(canvas_.picture());
}

void TForm6::Timer2Timer() {
  SetInstruction(QString());
  Timer2->Stop();
}

// Timer1 is stopped while the tick is handled and started again on the last line, so the interval
// counts from the end of one tick to the start of the next. That last start also follows the stop
// in EndRun, so ticks go on after a run has ended.
void TForm6::Timer1Timer() {
  Timer1->Stop();
  const KeyState& keys = context_.platform.keys();
  // The keys go in by position, as left (L), up (Q), right (M) and down (S); swapping two would
  // swap their directions.
  const LahyKeys down{keys.IsKeyDown(vk::L), keys.IsKeyDown(vk::Q), keys.IsKeyDown(vk::M),
                      keys.IsKeyDown(vk::S)};
  const LahyTick tick = run_.Tick(down);
  if (tick.keyDown) {
    Image2->move(run_.dotPosition());
  }
  if (tick.sampled) {
    Image1->SetPicture(canvas_.picture());
    Label1->setText(ColourText(tick.colour));
    if (tick.light == LahyLight::kGreen) {
      Image3->show();
      Image4->hide();
    } else {
      // A light that is neither green nor red leaves both pictures as they were.
      if (tick.light == LahyLight::kRed) {
        Image3->hide();
        Image4->show();
      }
      if (tick.newError) {
        PlayErrorSound();
      }
      Label10->setText(QString::number(run_.dotPosition().y()));
      Label11->setText(QString::number(run_.dotPosition().x()));
    }
  }
  if (tick.ended) {
    EndRun(*tick.ended);
  }
  ShowReadouts();
  Timer1->Start();
}

// The scores are deposited before enableResults is called, so they are in place once results can
// be opened. The examiner gets the scores first and the end message after them.
void TForm6::EndRun(const LahyScores& scores) {
  scores.Deposit(context_.results);
  context_.link.SendToExaminer(scores.Message());
  Timer1->Stop();
  MediaPlayer1->Close();
  Image5->show();
  context_.link.SendToExaminer(LahFinMessage());
  if (context_.enableResults) {
    context_.enableResults();
  }
  SetInstruction(InstructionAfterRun());
}

void TForm6::PlayErrorSound() {
  // The callback gets the reason when the horn cannot be played. The flag is set before the dialog
  // opens, so a further failure while it is open is not reported again.
  MediaPlayer1->Play(kErrorSound, [this](const QString& message) {
    if (soundFailureReported_) {
      return;
    }
    soundFailureReported_ = true;
    context_.platform.dialogs().ShowError(this, message);
  });
}

void TForm6::SetInstruction(const QString& text) {
  Label14->setText(text);
  // The label has no layout to size it: without this, a long instruction set after "START!" would
  // be cut to the short text's width.
  Label14->adjustSize();
}

void TForm6::ShowReadouts() {
  Label4->setText(QString::number(run_.errorCount()));
  Label9->setText(Fixed(run_.totalTime()));
  Label5->setText(Fixed(run_.errorTime()));
  Label8->setText(Fixed(run_.meanErrorTime()));
}

}  // namespace condora
