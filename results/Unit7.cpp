// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "results/Unit7.h"

#include <QLabel>

#include "platform/Platform.h"
#include "widgetkit/Style.h"

namespace condora {

namespace {

// The width within which the conclusion wraps.
constexpr int kConclusionWidth = 650;

}  // namespace

// Keeps a reference to the results, which must therefore outlive the window, as must whatever
// vcmTaken captures: it is called at each tick.
TForm7::TForm7(Platform& platform, const CandidateResults& results, std::function<bool()> vcmTaken)
    : Timer1(platform.CreateTimer()), results_(results), vcmTaken_(std::move(vcmTaken)) {
  SetUpWindow(this, QStringLiteral("Condora - Resultats"), 713, 295);
  setFont(StationFont(8, true));
  move(246, 331);

  MakeLabel(this, QStringLiteral("Chronoscope:"), 15, 15);
  LabelChronoscope = MakeLabel(this, QStringLiteral("..."), 115, 15);
  MakeLabel(this, QStringLiteral("VCM:"), 15, 45);
  LabelVCM = MakeLabel(this, QStringLiteral("..."), 115, 45);
  MakeLabel(this, QStringLiteral("Voiture:"), 15, 70);
  LabelVoiture = MakeLabel(this, QStringLiteral("..."), 115, 70);
  MakeLabel(this, QStringLiteral("Lahy:"), 15, 95);
  LabelLahy = MakeLabel(this, QStringLiteral("..."), 115, 95);

  Label5 = new QLabel(this);
  Label5->setFont(StationFont(10, true));
  Label5->setWordWrap(true);
  Label5->move(15, 130);
  Label5->setFixedWidth(kConclusionWidth);

  Label6 = new QLabel(kConclusionDisclaimer, this);
  Label6->setFont(StationFont(8));
  Label6->setWordWrap(true);
  Label6->setGeometry(15, 216, 629, 26);
  Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Only set up here. FormShow starts the timer, so the first verdicts come one second after the
  // window is shown.
  Timer1->SetInterval(1000);
  Timer1->SetHandler([this] { Timer1Timer(); });
}

// Defined here because the header only declares Timer, and the unique_ptr needs the full type to
// destroy it.
TForm7::~TForm7() = default;

void TForm7::FormShow() { Timer1->Start(); }

// Replacing the interpreter drops the levels retained from earlier ticks, which would otherwise
// still count towards the next conclusion. The scores and the timer are left alone.
void TForm7::Clear() {
  interpreter_ = ResultsInterpreter();
  for (QLabel* label : {LabelChronoscope, LabelVCM, LabelVoiture, LabelLahy}) {
    label->setText(QStringLiteral("..."));
    label->adjustSize();
  }
  Label5->clear();
}

void TForm7::FormClose() { Timer1->Stop(); }

// Stops the timer first because Start on a running one changes nothing; the Start at the end then
// arms a fresh interval.
void TForm7::Timer1Timer() {
  Timer1->Stop();
  const ResultsInterpreter::Update update = interpreter_.Recompute(results_, vcmTaken_());
  // An empty update leaves the label with the text it already shows.
  const auto apply = [](QLabel* label, const std::optional<QString>& text) {
    if (text) {
      label->setText(*text);
      label->adjustSize();
    }
  };
  apply(LabelLahy, update.lahy);
  apply(LabelVoiture, update.voiture);
  apply(LabelChronoscope, update.chronoscope);
  apply(LabelVCM, update.vcm);
  if (update.conclusion) {
    Label5->setText(*update.conclusion);
  }
  // With the width fixed, adjustSize can only change the height to fit the wrapped text.
  Label5->setFixedWidth(kConclusionWidth);
  Label5->adjustSize();
  Timer1->Start();
}

}  // namespace condora
