// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/vcm/Unit5.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include "link/MessageSink.h"
#include "link/Messages.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"
#include "platform/RuntimePath.h"
#include "results/CandidateResults.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/PictureBox.h"
#include "widgetkit/Style.h"

namespace condora {

namespace {

// The example photograph, read from the working directory each time the
// example shows it.
const QString kExamplePicture = QStringLiteral("img/vcm/exemple.jpg");

// The category rows of the question panel: check box, icon, button.
struct CategoryRow {
  // Top left corners in pixels inside GroupBox1. Sizes are not stored: the check box is 17 by 17,
  // the icon takes its picture's size and the button uses the two constants below.
  int boxX, boxY;
  int iconX, iconY;
  int buttonX, buttonY;
  const char* icon;
  const char* caption;
};
// A row's index is its category's index in checkBoxes, icons, bitBtns and vcm::Marks. The third
// row, for instance, fills bitBtns[2], whose click toggles vcm::kCyclists. Reordering rows here
// alone would put a caption beside another category's answer.
constexpr std::array<CategoryRow, vcm::kCategoryCount> kRows = {{
    {10, 32, 35, 22, 60, 28, ":/vcm/art/feux.png", "Un ou des feux tricolores"},
    {10, 78, 28, 74, 60, 74, ":/vcm/art/panneau.png", "Un ou des panneaux routiers"},
    {10, 128, 26, 122, 60, 124, ":/vcm/art/cycliste.png", "Un ou des cyclistes, motocyclistes"},
    {288, 32, 306, 28, 336, 28, ":/vcm/art/voiture.png", "Un ou des vehicules"},
    {288, 78, 304, 72, 336, 74, ":/vcm/art/pietons.png", "Un ou des pietons, enfants"},
}};
// Left column buttons end at 60 + 217 = 277, short of the right column's boxes at 288; right
// column buttons end at 336 + 217 = 553, inside the panel's 573.
constexpr int kCategoryButtonWidth = 217;
constexpr int kCategoryButtonHeight = 25;

// The question panel's caption is written in the colour of menus: light on
// the grey of the window.
const QColor kMenuColor{240, 240, 240};
const QColor kMarkedWrong{255, 0, 0};

// A category button's caption colour. It keeps the toolkit's grey while the
// panel is disabled, so the candidate sees when answers can be given.
void SetCaptionColor(QPushButton* button, const QColor& color) {
  QPalette captions = button->palette();
  captions.setColor(QPalette::Active, QPalette::ButtonText, color);
  captions.setColor(QPalette::Inactive, QPalette::ButtonText, color);
  button->setPalette(captions);
}

// The number is padded to two digits: 7 gives ":/vcm/scenes/07.jpg" and 12 gives
// ":/vcm/scenes/12.jpg".
QString PictureResource(int number) {
  return QStringLiteral(":/vcm/scenes/%1.jpg").arg(number, 2, 10, QLatin1Char('0'));
}

}  // namespace

TForm5::TForm5(const TestContext& context)
    : Timer1(context.platform.CreateTimer()),
      Timer2(context.platform.CreateTimer()),
      Timer3(context.platform.CreateTimer()),
      Timer4(context.platform.CreateTimer()),
      Timer5(context.platform.CreateTimer()),
      Timer6(context.platform.CreateTimer()),
      Timer7(context.platform.CreateTimer()),
      MenuTimer(context.platform.CreateTimer()),
      context_(context) {
  SetUpWindow(this, QStringLiteral("Condora - VCM"), 662, 638);

  Panel1 = new QFrame(this);
  Panel1->setGeometry(26, 28, 587, 533);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);

  // The boxes are stacked on one spot, hidden and still empty. Photograph n goes into images[n -
  // 1], filled by LoadedPicture when it is first wanted.
  for (int n = 1; n <= vcm::kPictureCount; ++n) {
    auto* image = new PictureBox(Panel1, 122, 14, 349, 307, /*stretch=*/true);
    image->SetTransparent(false);
    image->hide();
    images[std::size_t(n - 1)] = image;
  }
  Image1 = new PictureBox(Panel1, 122, 14, 349, 307, /*stretch=*/true);
  Image1->SetTransparent(false);
  Image1->hide();

  Label2 = new QLabel(QStringLiteral("Attention! Une image va apparaitre"), Panel1);
  QFont warningFont = StationFont(8, true);
  warningFont.setPixelSize(19);
  Label2->setFont(warningFont);
  Label2->move(134, 160);
  Label2->adjustSize();

  BuildQuestionPanel();

  FinImage = new PictureBox(this, 106, 214, 401, 129);
  FinImage->SetPicture(QImage(QStringLiteral(":/vcm/art/fin.png")));
  FinImage->hide();

  Button1 = MakeButton(this, QStringLiteral("Demarrer test"), 424, 568, 89, 25);
  Button5 = MakeButton(this, QStringLiteral("Quitter"), 536, 568, 75, 25);

  BuildExaminerGroup();

  // These connections must come after BuildQuestionPanel, which creates Button2, Button4 and the
  // category buttons.
  Connect(Button1, &TForm5::Button1Click);
  Connect(Button2, &TForm5::Button2Click);
  Connect(Button4, &TForm5::Button4Click);
  Connect(Button5, &TForm5::Button5Click);
  Connect(bitBtns[0], &TForm5::BitBtn1Click);
  Connect(bitBtns[1], &TForm5::BitBtn2Click);
  Connect(bitBtns[2], &TForm5::BitBtn3Click);
  Connect(bitBtns[3], &TForm5::BitBtn4Click);
  Connect(bitBtns[4], &TForm5::BitBtn5Click);

  // Every timer fires once: its handler stops it first.
  Timer1->SetInterval(vcm::kPanelDelayMs);
  Timer1->SetHandler([this] { Timer1Timer(); });
  Timer2->SetInterval(vcm::kWarningMs);
  Timer2->SetHandler([this] { Timer2Timer(); });
  Timer3->SetInterval(vcm::kBlankMs);
  Timer3->SetHandler([this] { Timer3Timer(); });
  // This is a first value: Timer3Timer and Timer6Timer set the interval again from exposureTime,
  // so a change to that public field counts from the next photograph shown.
  Timer4->SetInterval(exposureTime);
  Timer4->SetHandler([this] { Timer4Timer(); });
  Timer5->SetInterval(vcm::kWarningMs);
  Timer5->SetHandler([this] { Timer5Timer(); });
  Timer6->SetInterval(vcm::kBlankMs);
  Timer6->SetHandler([this] { Timer6Timer(); });
  Timer7->SetInterval(exposureTime);
  Timer7->SetHandler([this] { Timer7Timer(); });
  MenuTimer->SetInterval(vcm::kTakenAfterMs);
  MenuTimer->SetHandler([this] { MenuTimerTimer(); });
}

TForm5::~TForm5() = default;

void TForm5::BuildQuestionPanel() {
  GroupBox1 = new QGroupBox(QStringLiteral("Qu'avez vous vu sur la photo?"), Panel1);
  GroupBox1->setGeometry(7, 330, 573, 193);
  GroupBox1->setFont(StationFont(8, true));
  QPalette caption = GroupBox1->palette();
  // The disabled group is set too, so the caption stays light while the panel is closed to
  // answers.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    caption.setColor(group, QPalette::WindowText, kMenuColor);
  }
  GroupBox1->setPalette(caption);
  // The rows keep the window's own colours; only the caption is light.
  const QPalette rowPalette = palette();

  // Child widgets inherit the group box's palette, so each check box and button is given the
  // window's palette explicitly; otherwise the light caption colour could reach them.
  for (std::size_t c = 0; c < kRows.size(); ++c) {
    const CategoryRow& row = kRows[c];
    auto* box = new QCheckBox(GroupBox1);
    box->setPalette(rowPalette);
    box->setGeometry(row.boxX, row.boxY, 17, 17);
    checkBoxes[c] = box;

    const QImage icon(QString::fromLatin1(row.icon));
    // An icon that fails to load has width and height 0, so its row simply shows no icon.
    auto* iconBox = new PictureBox(GroupBox1, row.iconX, row.iconY, icon.width(), icon.height());
    iconBox->SetPicture(icon);
    icons[c] = iconBox;

    QPushButton* button = MakeButton(GroupBox1, QString::fromLatin1(row.caption), row.buttonX,
                                     row.buttonY, kCategoryButtonWidth, kCategoryButtonHeight);
    button->setPalette(rowPalette);
    bitBtns[c] = button;
  }

  // The two "OK" buttons share one place: BeginSeries shows this one and hides Button4, and
  // ShowExample does the reverse.
  Button2 = MakeButton(GroupBox1, QStringLiteral("OK"), 472, 156, 75, 25);
  Button2->setPalette(rowPalette);
  Button2->setEnabled(false);
  Button4 = MakeButton(GroupBox1, QStringLiteral("OK"), 472, 156, 75, 25);
  Button4->setPalette(rowPalette);
  Button4->setEnabled(false);
  Button4->hide();
}

void TForm5::BuildExaminerGroup() {
  GroupBox2 = new QGroupBox(QStringLiteral("TO PUT IN SERVER SCREEN"), this);
  GroupBox2->setGeometry(680, 24, 185, 161);
  MakeLabel(GroupBox2, QStringLiteral("Erreurs:"), 16, 24);
  Label4 = MakeLabel(GroupBox2, QStringLiteral("..."), 96, 24);
  MakeLabel(GroupBox2, QStringLiteral("Omissions:"), 16, 48);
  Label6 = MakeLabel(GroupBox2, QStringLiteral("..."), 96, 48);
  MakeLabel(GroupBox2, QStringLiteral("Temps total:"), 16, 72);
  Label12 = MakeLabel(GroupBox2, QStringLiteral("..."), 96, 72);
  Button3 = MakeButton(GroupBox2, QStringLiteral("Exemple"), 16, 120, 75, 25);
  Button6 = MakeButton(GroupBox2, QStringLiteral("Arreter test"), 96, 120, 75, 25);
  GroupBox2->hide();
}

void TForm5::Connect(QPushButton* button, void (TForm5::*handler)()) {
  OnClick(button, context_.platform, [this, handler] { (this->*handler)(); });
}

vcm::Marks TForm5::TickedBoxes() const {
  vcm::Marks ticked{};
  for (std::size_t c = 0; c < checkBoxes.size(); ++c) {
    ticked[c] = checkBoxes[c]->isChecked();
  }
  return ticked;
}

void TForm5::Button1Click() {
  Button1->setEnabled(false);
  // Started for the local button alone. EndSeries does not stop it, but by then it can only set a
  // flag that is already true.
  MenuTimer->Start();
  BeginSeries();
}

void TForm5::StartRun() { BeginSeries(); }

void TForm5::BeginSeries() {
  // The start tick is taken before the first warning and the end tick in EndSeries, so warnings,
  // blanks and exposures lie between the two along with the answering time.
  series_.Start(context_.platform.clock().NowTicks());
  Panel1->show();
  Image1->hide();
  Button2->show();
  Button4->hide();
  FinImage->hide();
  // Undoes the example's red marks.
  SetCaptionColors(palette().color(QPalette::WindowText));
  UntickBoxes();
  RunSequencer();
}

// One round goes from here through Timer2 (warning), Timer3 (blank, then photograph), Timer4
// (photograph hidden) and Timer1 (panel opened) to Button2Click, which scores the answer and calls
// this again. The check comes first, so the call after the last answer ends the series instead of
// starting another warning.
void TForm5::RunSequencer() {
  if (!series_.HasQuestionLeft()) {
    EndSeries();
    return;
  }
  Timer2->SetInterval(vcm::kWarningMs);
  Timer2->Start();
  GroupBox1->setEnabled(false);
  Label2->show();
  Button2->setEnabled(false);
  Panel1->update();
}

void TForm5::Timer2Timer() {
  Timer2->Stop();
  Label2->hide();
  Timer3->SetInterval(vcm::kBlankMs);
  Timer3->Start();
}

void TForm5::Timer3Timer() {
  Timer3->Stop();
  const vcm::question* current = series_.Current();
  // 0 stands for no photograph to show. It must not reach LoadedPicture, which subtracts 1 to get
  // an index. The exposure still runs its time with nothing shown, so the round goes on to its
  // question.
  const int number = current != nullptr ? vcm::PictureNumber(current->picture) : 0;
  if (number != 0) {
    LoadedPicture(number)->show();
  }
  Label2->hide();
  Panel1->update();
  Timer4->SetInterval(exposureTime);
  Timer4->Start();
}

void TForm5::Timer4Timer() {
  Timer4->Stop();
  // Which photograph was up is not remembered, so the whole set is hidden.
  HideTestPictures();
  Image1->hide();
  // Button2 sits inside GroupBox1, which is still disabled, so it cannot be clicked until
  // Timer1Timer opens the panel.
  Button2->setEnabled(true);
  update();
  Timer1->SetInterval(vcm::kPanelDelayMs);
  Timer1->Start();
}

// Serves both the test and the example: Timer4Timer or Timer7Timer has already enabled the "OK"
// that belongs to the round.
void TForm5::Timer1Timer() {
  Timer1->Stop();
  GroupBox1->setEnabled(true);
}

void TForm5::Button2Click() {
  // Without a question left there is nothing to score, and going on would end the series a second
  // time.
  if (!series_.HasQuestionLeft()) {
    return;
  }
  // The boxes must be read before they are cleared for the next photograph.
  series_.Answer(TickedBoxes());
  UntickBoxes();
  RunSequencer();
}

void TForm5::EndSeries() {
  const vcm::VcmSeries::Totals totals = series_.Finish(context_.platform.clock().NowTicks());
  const QLocale locale;
  Label12->setText(locale.toString(totals.totalSeconds));
  Label12->adjustSize();
  Panel1->hide();
  FinImage->show();
  Label4->setText(locale.toString(totals.errors));
  Label4->adjustSize();
  Label6->setText(locale.toString(totals.omissions));
  Label6->adjustSize();
  context_.results.DepositVcm(totals.VcmErrors());
  // A completed series is taken however it was started, so that the station
  // classifies it as the console, which sees its score, does.
  VCMTaken = true;
  const QByteArray message = VcmMessage(totals.errors, totals.omissions, totals.totalSeconds);
  // The callback may be empty. When present it runs after the deposit and after VCMTaken is set,
  // so what it opens finds both up to date.
  if (context_.enableResults) {
    context_.enableResults();
  }
  context_.link.SendToExaminer(message);
  // "Demarrer test" stays disabled after a local series until the window
  // is closed.
}

// The example follows the test's rhythm on its own timers: Timer5 (warning), Timer6 (blank, then
// photograph), Timer7 (photograph hidden), then the shared Timer1 opens the panel for
// Button4Click. It never touches series_, so nothing is scored.
void TForm5::ShowExample() {
  exampleKey = QString::fromLatin1(vcm::kExampleKey);
  Panel1->show();
  Button2->hide();
  Button4->show();
  Button4->setEnabled(false);
  Label2->show();
  FinImage->hide();
  GroupBox1->setEnabled(false);
  // Clears red captions left by an earlier correction.
  SetCaptionColors(Qt::black);
  UntickBoxes();
  Image1->hide();
  Timer5->SetInterval(vcm::kWarningMs);
  Timer5->Start();
}

void TForm5::Timer5Timer() {
  Timer5->Stop();
  Label2->hide();
  Timer6->SetInterval(vcm::kBlankMs);
  Timer6->Start();
}

void TForm5::Timer6Timer() {
  Timer6->Stop();
  // The file is declared before the reader, which keeps a pointer to it, so the reader is
  // destroyed first.
  QFile file;
  QImageReader reader(&file);
  QImage picture;
  // The reader is asked for the picture only if the file was opened. If either step fails, Timer7
  // is not started and the panel stays closed.
  if (!OpenRegularFile(file, ResolveRuntimePath(kExamplePicture)) || !reader.read(&picture)) {
    // The example stops here: no photograph, and its "OK" stays disabled.
    Image1->SetPicture(QImage());
    context_.platform.dialogs().ShowError(
        this, QStringLiteral("Impossible de lire le fichier image %1").arg(kExamplePicture));
    return;
  }
  Image1->SetPicture(picture);
  Image1->show();
  Timer7->SetInterval(exposureTime);
  Timer7->Start();
}

void TForm5::Timer7Timer() {
  Timer7->Stop();
  Image1->hide();
  Button4->setEnabled(true);
  Timer1->SetInterval(vcm::kPanelDelayMs);
  Timer1->Start();
}

void TForm5::Button4Click() {
  // The ticks are read before the loop overwrites the boxes with the right answer.
  const vcm::Correction correction = vcm::CorrectAnswer(exampleKey, TickedBoxes());
  for (std::size_t c = 0; c < checkBoxes.size(); ++c) {
    if (correction.wrong[c]) {
      // Captions are only ever turned red here; ShowExample and BeginSeries set them back.
      SetCaptionColor(bitBtns[c], kMarkedWrong);
    }
    checkBoxes[c]->setChecked(correction.right[c]);
  }
  // Brings the photograph back, so the correction can be compared with it.
  Image1->show();
  update();
}

void TForm5::CloseTest() { close(); }

void TForm5::Button5Click() { close(); }

void TForm5::FormClose() {
  // Only these stop: a photograph being shown still gets its panel opened,
  // and the example's timers run on.
  Timer1->Stop();
  Timer2->Stop();
  Timer3->Stop();
  // Closing before this timer fires leaves VCMTaken as it was.
  MenuTimer->Stop();
  Button1->setEnabled(true);
}

void TForm5::AbandonRun() {
  // With no question left nothing is touched, so a finished series keeps its end picture and its
  // figures.
  if (!series_.HasQuestionLeft()) {
    return;
  }
  series_.Abandon();
  Timer1->Stop();
  Timer2->Stop();
  Timer3->Stop();
  // Left running, Timer4 would enable "OK" and start Timer1, which would open the panel of an
  // abandoned series.
  Timer4->Stop();
  HideTestPictures();
  Label2->hide();
  GroupBox1->setEnabled(false);
  Button2->setEnabled(false);
  UntickBoxes();
  Panel1->hide();
  Button1->setEnabled(true);
}

void TForm5::ForgetTaken() {
  // Stopped before the flag is cleared; a pending tick would otherwise set it again for the next
  // candidate.
  MenuTimer->Stop();
  VCMTaken = false;
}

void TForm5::MenuTimerTimer() {
  MenuTimer->Stop();
  VCMTaken = true;
}

// The button is a larger target for its check box: a first click ticks it, a second unticks it.
void TForm5::ToggleCategory(int category) {
  QCheckBox* box = checkBoxes[std::size_t(category)];
  box->setChecked(!box->isChecked());
}

void TForm5::SetCaptionColors(const QColor& color) {
  for (QPushButton* button : bitBtns) {
    SetCaptionColor(button, color);
  }
}

void TForm5::UntickBoxes() {
  for (QCheckBox* box : checkBoxes) {
    box->setChecked(false);
  }
}

void TForm5::HideTestPictures() {
  for (PictureBox* image : images) {
    image->hide();
  }
}

// The number must be 1 to vcm::kPictureCount; 0 would wrap round to a huge index.
PictureBox* TForm5::LoadedPicture(int number) {
  PictureBox* image = images[std::size_t(number - 1)];
  // A null picture means not loaded yet, so a photograph already read is reused in later series.
  // One that could not be read stays null, and is tried and reported again next time.
  if (image->picture().isNull()) {
    QImageReader reader(PictureResource(number));
    QImage picture;
    if (!reader.read(&picture)) {
      context_.platform.dialogs().ShowError(
          this, QStringLiteral("Impossible de lire la photographie %1").arg(number));
    }
    // After a failed read this sets the null picture, and the box is still returned, so the caller
    // shows it empty and the series continues.
    image->SetPicture(picture);
  }
  return image;
}

}  // namespace condora
