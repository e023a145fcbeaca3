// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/chronoscope/Chronoscope.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

#include "link/MessageSink.h"
#include "link/Messages.h"
#include "platform/Platform.h"
#include "results/CandidateResults.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/PictureBox.h"
#include "widgetkit/Style.h"

namespace condora {

namespace {

// Found as "sound/Klaxon.wav" by the platform's case-insensitive lookup.
const QString kHornPath = QStringLiteral("sound/klaxon.WAV");

constexpr int kPollMs = 1;
constexpr int kStimulusMs = ChronoscopeRun::kStimulusMs;
constexpr int kWarningMs = ChronoscopeRun::kWarningMs;

// The six light places in the stimulus panel.
constexpr std::array<QPoint, 6> kPlaces = {QPoint(40, 24),   QPoint(64, 168), QPoint(160, 40),
                                           QPoint(304, 184), QPoint(344, 40), QPoint(488, 104)};
constexpr QSize kLightSize(89, 81);

const QString kNoSoundText = QStringLiteral(
    "Aucune sortie audio : le klaxon du chronoscope ne pourra pas \u00eatre entendu.");

QImage Picture(const QString& resource) {
  return QImage(resource).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TForm4::TForm4(const TestContext& context)
    : Timer1(context.platform.CreateTimer()),
      Timer2(context.platform.CreateTimer()),
      Timer3(context.platform.CreateTimer()),
      Timer5(context.platform.CreateTimer()),
      Timer6(context.platform.CreateTimer()),
      context_(context),
      horn_(context.platform.CreateSoundPlayer()) {
  SetUpWindow(this, QStringLiteral("Condora - Chronoscope"), 672, 427);
  traceTiming_ = qEnvironmentVariableIsSet("CONDORA_TIMING_TRACE");

  Panel1 = new QFrame(this);
  Panel1->setGeometry(24, 22, 601, 313);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setAutoFillBackground(true);
  QPalette panelColours = Panel1->palette();
  panelColours.setColor(QPalette::Window, kStationGrey);
  panelColours.setColor(QPalette::Light, Qt::white);
  panelColours.setColor(QPalette::Dark, QColor(64, 64, 64));
  Panel1->setPalette(panelColours);

  const QImage light = Picture(QStringLiteral(":/chronoscope/light.png"));
  for (std::size_t i = 0; i < kPlaces.size(); ++i) {
    auto* place = new PictureBox(Panel1, kPlaces[i].x(), kPlaces[i].y(), kLightSize.width(),
                                 kLightSize.height());
    place->SetPicture(light);
    // The places stay shown and only their picture is switched on and off:
    // lighting one is then a plain repaint of its square.
    place->SetPictureShown(false);
    lightPlaces[i] = place;
  }
  Image1 = lightPlaces[0];
  Image5 = lightPlaces[4];

  Label7 = new QLabel(QStringLiteral("Attention! Le test va commencer"), Panel1);
  Label7->setFont(StationFont(12, true));  // 16 pixels
  Label7->move(216, 152);
  Label7->adjustSize();
  Label7->hide();

  Image7 = new PictureBox(Panel1, 88, 104, 433, 129);
  Image7->SetPicture(Picture(QStringLiteral(":/art/fin.png")));
  Image7->hide();

  // Each icon follows its instruction; where the text runs wider than the
  // layout's font it moves right to stay clear of it.
  Label14 = MakeLabel(this, QStringLiteral("Appuyer sur \"A\" pour un son  - "), 32, 344);
  Image8 = new PictureBox(this, std::max(184, Label14->geometry().right() + 1), 344, 17, 17);
  Image8->SetPicture(Picture(QStringLiteral(":/chronoscope/speaker-icon.png")));
  Label16 = MakeLabel(this, QStringLiteral("Appuyer sur \"P\" pour un rond rouge - "), 32, 368);
  Image9 = new PictureBox(this, std::max(216, Label16->geometry().right() + 1), 368, 17, 17);
  Image9->SetPicture(Picture(QStringLiteral(":/chronoscope/light-icon.png")));

  Button1 = MakeButton(this, QStringLiteral("Demarrer"), 462, 344, 75, 25);
  Button7 = MakeButton(this, QStringLiteral("Quitter"), 552, 344, 75, 25);
  Connect(Button1, &TForm4::Button1Click);
  Connect(Button7, &TForm4::Button7Click);

  // Under the start buttons, right of the instructions: the one free strip
  // of the window outside the stimulus area. The font steps down until the
  // text fits it in two lines at most.
  NoSoundLabel = new QLabel(kNoSoundText, this);
  NoSoundLabel->setWordWrap(true);
  NoSoundLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  NoSoundLabel->setStyleSheet(QStringLiteral("color: #a00000"));
  const int left = Image9->geometry().right() + 12;
  const QRect strip(left, Button1->geometry().bottom() + 3, width() - left - 4,
                    height() - Button1->geometry().bottom() - 3);
  for (int points = 8; points >= 6; --points) {
    NoSoundLabel->setFont(StationFont(points, true));
    if (NoSoundLabel->heightForWidth(strip.width()) <= strip.height()) {
      break;
    }
  }
  NoSoundLabel->setGeometry(strip);
  NoSoundLabel->hide();

  BuildExaminerGroup();

  Timer1->SetHighPrecision(true);  // its ticks are the stimulus onsets
  Timer1->SetHandler([this] { Timer1Timer(); });
  Timer2->SetInterval(kStimulusMs);
  Timer2->SetHandler([this] { Timer2Timer(); });
  Timer3->SetInterval(kWarningMs);
  Timer3->SetHandler([this] { Timer3Timer(); });
  Timer5->SetInterval(kPollMs);
  Timer5->SetHandler([this] { Timer5Timer(); });
  Timer6->SetInterval(ChronoscopeRun::kEndMs);
  Timer6->SetHandler([this] { Timer6Timer(); });
}

TForm4::~TForm4() = default;

void TForm4::BuildExaminerGroup() {
  // Kept up to date for an examiner screen; it lies beyond the window's
  // edge and is never shown.
  GroupBox1 = new QGroupBox(QStringLiteral("TO PUT IN SERVER SCREEN"), this);
  GroupBox1->setGeometry(700, 8, 265, 305);
  GroupBox1->hide();

  const auto row = [this](const QString& caption, int y) {
    MakeLabel(GroupBox1, caption, 12, y);
    return MakeLabel(GroupBox1, QStringLiteral("..."), 130, y);
  };
  MakeLabel(GroupBox1, QStringLiteral("Nom du fichier test:"), 12, 22);
  Edit1 = new QLineEdit(QStringLiteral("ProgVAB.csv"), GroupBox1);
  Edit1->setGeometry(130, 18, 121, 21);
  MeanLabel = row(QStringLiteral("Moyenne:"), 50);
  DeviationLabel = row(QStringLiteral("Ecart type:"), 70);
  AdditionsLabel = row(QStringLiteral("Additions:"), 90);
  MissedLabel = row(QStringLiteral("Omissions:"), 110);
  TotalLabel = row(QStringLiteral("Total:"), 130);
  Label10 = row(QStringLiteral("Numero:"), 160);
  Label12 = row(QStringLiteral("Nature:"), 180);
  Button2 = MakeButton(GroupBox1, QStringLiteral("Test visuel"), 12, 210, 115, 25);
  Button3 = MakeButton(GroupBox1, QStringLiteral("Test son"), 136, 210, 115, 25);
  Button4 = MakeButton(GroupBox1, QStringLiteral("Retour debut"), 12, 244, 75, 25);
  Button5 = MakeButton(GroupBox1, QStringLiteral("Precedent"), 94, 244, 75, 25);
  Button6 = MakeButton(GroupBox1, QStringLiteral("Suivant"), 176, 244, 75, 25);
  Connect(Button2, &TForm4::Button2Click);
  Connect(Button3, &TForm4::Button3Click);
  Connect(Button4, &TForm4::Button4Click);
  Connect(Button5, &TForm4::Button5Click);
  Connect(Button6, &TForm4::Button6Click);
}

void TForm4::Connect(QPushButton* button, void (TForm4::*handler)()) {
  OnClick(button, context_.platform, [this, handler] { (this->*handler)(); });
}

void TForm4::Button1Click() {
  Button1->setEnabled(false);
  NoSoundLabel->hide();
  context_.platform.timingPriority().BeginRun();
  horn_->Prepare(kHornPath);
  run_.Start();
  StartSequencer();
  Label7->show();
  Image7->hide();
  repaint();
  Timer3->SetInterval(kWarningMs);
  Timer3->Start();
}

void TForm4::StartRun(int mode) {
  // Said before the run, never during it: nothing may cover the candidate's
  // view or draw the eye while the stimuli come.
  NoSoundLabel->hide();
  // Asked before anything is timed: the system may take a moment to grant it.
  context_.platform.timingPriority().BeginRun();
  horn_->Prepare(kHornPath);
  run_.Start();
  traceDue_ = traceTiming_;
  Label7->show();
  Image7->hide();
  // The sequencer is armed right before the start message leaves, so the
  // console can time the first stimulus from that message.
  StartSequencer();
  context_.link.SendToExaminer(run_.StartMessage());
  repaint();
  MarkPlaceOne();
  Timer3->SetInterval(kWarningMs);
  Timer3->Start();
  run_.SetRunMode(mode);
  if (mode == 2) {
    Image7->hide();
  }
}

void TForm4::StartSequencer() {
  // Armed before the window is repainted, so that the first stimulus comes
  // 3000 ms plus its delay after the start itself, whatever the repaint costs.
  Timer1->SetInterval(run_.FirstInterval());
  Timer1->Start();
}

void TForm4::Timer1Timer() {
  Timer1->Stop();
  const SequencerTick tick =
      run_.Tick(context_.platform.clock(), random_,
                [this](const std::optional<Presentation>& shown) { Present(shown); });
  if (!tick.over) {
    if (tick.awaitingAnswer) {
      Timer5->Start();
    }
    ShowStatistics();
    if (tick.statsMessage) {
      context_.link.SendToExaminer(*tick.statsMessage);
    }
    Timer1->SetInterval(tick.nextInterval);
    Timer1->Start();
  }
  if (tick.ends) {
    Timer6->Start();
  }
}

void TForm4::Present(const std::optional<Presentation>& shown) {
  Label7->hide();
  if (!shown) {
    return;
  }
  if (shown->kind == Presentation::Kind::kLightStimulus) {
    PictureBox* place = lightPlaces[std::size_t(shown->place - 1)];
    place->SetPictureShown(true);
    // Only the light's square of the panel has changed; the less there is to
    // paint, the sooner the onset.
    Panel1->repaint(place->geometry());
    Timer2->SetInterval(kStimulusMs);
    Timer2->Start();
  } else if (shown->kind == Presentation::Kind::kSoundStimulus) {
    PlayHorn();
    Timer2->SetInterval(kStimulusMs);
    Timer2->Start();
  }
  context_.link.SendToExaminer(shown->progressMessage);
}

void TForm4::Timer2Timer() {
  Timer2->Stop();
  for (PictureBox* place : lightPlaces) {
    place->SetPictureShown(false);
  }
}

void TForm4::Timer3Timer() {
  Timer3->Stop();
  Label7->hide();
}

void TForm4::Timer5Timer() {
  if (!run_.Poll(context_.platform.clock(), context_.platform.keys())) {
    Timer5->Stop();  // answered, or the window has closed: nothing left to poll
  }
}

void TForm4::Timer6Timer() {
  Timer6->Stop();
  context_.platform.timingPriority().EndRun();
  horn_->Close();  // the sound stream need not stay open between runs
  context_.link.SendToExaminer(FinishChronoMessage());
  if (traceDue_) {
    traceDue_ = false;
    std::fputs(run_.TimingTrace().constData(), stderr);
  }
  context_.results.DepositChronoscope(run_.DepositMean(), run_.DepositErrors());
  Image7->show();
  if (context_.enableResults) {
    context_.enableResults();
  }
}

void TForm4::AbandonRun() {
  const bool underWay = Timer1->IsActive() || Timer6->IsActive();
  Timer1->Stop();
  Timer5->Stop();
  Timer6->Stop();
  if (!underWay) {
    return;
  }
  Timer2Timer();  // the light off
  Timer3->Stop();
  Label7->hide();
  context_.platform.timingPriority().EndRun();
  horn_->Close();
  Button1->setEnabled(true);
}

void TForm4::VisualTest() {
  Image7->hide();
  Image1->SetPictureShown(true);
  Panel1->repaint();
  Timer2->SetInterval(kStimulusMs);
  Timer2->Start();
}

void TForm4::SoundTest() {
  SayIfNoSound();
  PlayHorn();
  Timer2->SetInterval(kStimulusMs);
  Timer2->Start();
}

void TForm4::CloseTest() {
  Timer1->Stop();
  Timer2->Stop();
  Timer3->Stop();
  close();
}

void TForm4::Button2Click() { VisualTest(); }
void TForm4::Button3Click() { SoundTest(); }

void TForm4::Button4Click() {
  run_.programme().GoToFirst();
  ShowStep();
}

void TForm4::Button5Click() {
  run_.programme().GoToPrevious();
  ShowStep();
}

void TForm4::Button6Click() {
  run_.programme().GoToNext();
  ShowStep();
}

void TForm4::Button7Click() {
  Timer1->Stop();
  close();
  Button1->setEnabled(true);
}

void TForm4::FormShow() {
  Image5->SetPictureShown(false);
  SayIfNoSound();
}

void TForm4::SayIfNoSound() {
  // Eight of the seventeen stimuli are the horn: without an audio output
  // they would pass as omissions, unheard.
  if (context_.platform.HasAudioOutput()) {
    NoSoundLabel->hide();
    return;
  }
  // "Test son" asked during a run is not shown over it.
  NoSoundLabel->setVisible(!Timer1->IsActive());
  if (noSoundNotice_) {
    noSoundNotice_();
  }
}

void TForm4::FormClose() {
  Button1->setEnabled(true);
  Timer1->Stop();
  Timer2->Stop();
  Timer3->Stop();
  Timer6->Stop();
  context_.platform.timingPriority().EndRun();
  horn_->Close();
  // Timer5 goes on: a response window still open is answered as usual.
}

void TForm4::PlayHorn() {
  // Whether the horn could be played changes nothing in the run.
  horn_->Play(kHornPath, nullptr);
}

void TForm4::MarkPlaceOne() {
  // A small lime ring, filled white, in the corner of light place 1's
  // picture; it stays there and is drawn again at every examiner start.
  QPainter painter(&Image1->picture());
  painter.setPen(QColor(0, 255, 0));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRect(0, 0, 15, 10).adjusted(0, 0, -1, -1));
  painter.end();
  Image1->update();
}

void TForm4::ShowStatistics() {
  const ChronoscopeStatistics& s = run_.statistics();
  MeanLabel->setText(FormatReadout(s.mean));
  DeviationLabel->setText(FormatReadout(s.deviation));
  AdditionsLabel->setText(QString::number(s.additions));
  MissedLabel->setText(QString::number(s.missed));
  TotalLabel->setText(QString::number(s.total));
  for (QLabel* label : {MeanLabel, DeviationLabel, AdditionsLabel, MissedLabel, TotalLabel}) {
    label->adjustSize();
  }
}

void TForm4::ShowStep() {
  const Programme& programme = run_.programme();
  Label10->setText(QStringLiteral("%1/%2").arg(programme.currentStep + 1).arg(programme.stepCount));
  const int index = programme.currentStep;
  Label12->setText(index >= 0 && index < programme.stepCount
                       ? programme.steps[std::size_t(index)].stimulus
                       : QString());
  Label10->adjustSize();
  Label12->adjustSize();
}

}  // namespace condora
