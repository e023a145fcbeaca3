// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/Parametres.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/InputChannels.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/Style.h"

namespace condora {

namespace {

// Builds the settings and calibration window, fills its nineteen edit boxes from the settings file
// and writes them back on request. The constructor creates the widgets, puts them in edits_ and
// displayLabels_, wires the buttons, then loads the file and starts the voltage display. A
// calibration runs from OpenCapture through the ticks of Timer1 to Button15Click, which copies the
// live figure into a bound's edit box; the file changes only when Button1Click saves. The examiner
// link is reached through the functions in link_, and its dialog is built the first time it is
// opened.
constexpr int kEditHeight = 21;

QLineEdit* MakeEdit(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* edit = new QLineEdit(text, parent);
  edit->setGeometry(x, y, w, kEditHeight);
  return edit;
}

// A caption that ends where the layout ends it, just before its edit box.
// The layout's widths fit MS Sans Serif; in a wider font the label grows to
// the left instead of running under the edit box.
QLabel* MakeCaption(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* label = new QLabel(text, parent);
  const QSize hint = label->sizeHint();
  const int width = std::max(w, hint.width());
  // The right edge stays at x + w whatever the width. With x 69, w 59 and a hint of 80, the label
  // starts at 69 + 59 - 80 = 48 and still ends at 128. A hint narrower than w leaves the geometry
  // as given.
  label->setGeometry(x + w - width, y, width, hint.height());
  label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  return label;
}

// A label whose text changes: it keeps the room up to `right` within its
// parent, so a longer text is not cut.
QLabel* MakeFigure(QWidget* parent, const QString& text, int x, int y, int right) {
  auto* label = new QLabel(text, parent);
  // The width is fixed here, so a later setText moves nothing: x 16 and right 94 give 78 pixels.
  label->setGeometry(x, y, right - x, label->sizeHint().height());
  return label;
}

}  // namespace

// Members are initialised in the order the class declares them, and both timers come before
// platform_, so they must be created from the parameter and not from the member. platform_ and
// channels_ are references: both objects have to outlive the window.
TForm3::TForm3(Platform& platform, const QString& settingsPath, InputChannels& channels)
    : Timer1(platform.CreateTimer()),
      Timer2(platform.CreateTimer()),
      platform_(platform),
      settingsPath_(settingsPath),
      channels_(channels) {
  SetUpWindow(this, QStringLiteral("Condora Parametres"), 549, 353);
  move(294, 236);

  // The server pair: carried through the file, never shown.
  Label1 = MakeCaption(this, QStringLiteral("IP Serveur : "), 69, 24, 59);
  Edit1 = MakeEdit(this, QStringLiteral("1"), 132, 20, 115);
  Label2 = MakeCaption(this, QStringLiteral("Port Serveur : "), 60, 52, 68);
  Edit2 = MakeEdit(this, QStringLiteral("1"), 134, 48, 51);
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  // Hidden boxes stay in edits_, so their values are still loaded and saved with the others.
  for (QWidget* hidden : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Edit1),
                          static_cast<QWidget*>(Label2), static_cast<QWidget*>(Edit2)}) {
    hidden->hide();
  }

  // The texts given to the edit boxes here and below only stand until FormCreate replaces them
  // with the loaded values.
  Label3 = MakeCaption(this, QStringLiteral("COM USB :"), 73, 78, 55);
  Edit3 = MakeEdit(this, QStringLiteral("1"), 134, 74, 51);
  Label4 = MakeCaption(this, QStringLiteral("Manette 1 (Laly) :"), 46, 104, 82);
  Edit4 = MakeEdit(this, QStringLiteral("1"), 134, 100, 51);
  Label5 = MakeCaption(this, QStringLiteral("Manette 2 (Laly) :"), 46, 131, 82);
  Edit5 = MakeEdit(this, QStringLiteral("1"), 134, 127, 51);
  Label6 = MakeCaption(this, QStringLiteral("Bouton 1 (voiture 1) :"), 29, 157, 99);
  Edit6 = MakeEdit(this, QStringLiteral("1"), 134, 153, 51);
  Label7 = MakeCaption(this, QStringLiteral("Bouton 2 (voiture 2) :"), 29, 183, 99);
  Edit7 = MakeEdit(this, QStringLiteral("1"), 134, 179, 51);
  Label8 = MakeCaption(this, QStringLiteral("Pedale (Chronoscope) :"), 17, 209, 111);
  Edit8 = MakeEdit(this, QStringLiteral("1"), 134, 205, 51);
  Label9 = MakeCaption(this, QStringLiteral("Manette (Chronoscope) :"), 11, 236, 117);
  Edit9 = MakeEdit(this, QStringLiteral("1"), 134, 232, 51);

  const QString min = QStringLiteral("Min");
  const QString max = QStringLiteral("Max");
  Button3 = MakeButton(this, min, 188, 100, 39, 21, false);
  Button4 = MakeButton(this, max, 230, 100, 39, 21, false);
  Button5 = MakeButton(this, min, 188, 125, 39, 21, false);
  Button6 = MakeButton(this, max, 230, 125, 39, 21, false);
  Button7 = MakeButton(this, min, 188, 151, 39, 21, false);
  Button8 = MakeButton(this, max, 230, 151, 39, 21, false);
  Button9 = MakeButton(this, min, 188, 176, 39, 21, false);
  Button10 = MakeButton(this, max, 230, 176, 39, 21, false);

  const QString lowest = QStringLiteral("0000");
  const QString highest = QStringLiteral("9999");
  Edit10 = MakeEdit(this, lowest, 278, 100, 33);
  Edit11 = MakeEdit(this, highest, 314, 100, 33);
  Edit12 = MakeEdit(this, lowest, 278, 124, 33);
  Edit13 = MakeEdit(this, highest, 314, 124, 33);
  Edit14 = MakeEdit(this, lowest, 278, 148, 33);
  Edit15 = MakeEdit(this, highest, 314, 148, 33);
  Edit16 = MakeEdit(this, lowest, 278, 174, 33);
  Edit17 = MakeEdit(this, highest, 314, 174, 33);

  Button1 = MakeButton(this, QStringLiteral("Sauvegarder"), 180, 272, 75, 25, false);
  Button2 = MakeButton(this, QStringLiteral("Annuler"), 270, 272, 75, 25, false);
  linkButton = MakeButton(this, QStringLiteral("Liaison examinateur..."), 368, 272, 159, 25, false);
  linkStatus = MakeFigure(this, QString(), 8, 302, 541);
  linkButton->hide();
  linkStatus->hide();

  GroupBox2 = new QGroupBox(QStringLiteral("Espion de Tension (mV) "), this);
  GroupBox2->setGeometry(368, 2, 159, 89);
  const QString design = QStringLiteral("1:0000");
  // Both group boxes are 159 wide, so this limit of 155 serves the labels of GroupBox1 too.
  const int groupRight = GroupBox2->width() - 4;
  Label13 = MakeFigure(GroupBox2, design, 16, 20, 94);
  Label14 = MakeFigure(GroupBox2, design, 16, 36, 94);
  Label15 = MakeFigure(GroupBox2, design, 16, 52, 94);
  Label16 = MakeFigure(GroupBox2, design, 16, 68, 94);
  Label17 = MakeFigure(GroupBox2, design, 96, 20, groupRight);
  Label18 = MakeFigure(GroupBox2, design, 96, 34, groupRight);
  Label19 = MakeFigure(GroupBox2, design, 96, 49, groupRight);
  Label20 = MakeFigure(GroupBox2, design, 96, 64, groupRight);
  // Position is channel number less one; Timer2Timer relies on this order.
  displayLabels_ = {Label13, Label14, Label15, Label16, Label17, Label18, Label19, Label20};

  GroupBox1 = new QGroupBox(QStringLiteral("Calibrage Min/Max V.  "), this);
  GroupBox1->setGeometry(368, 96, 159, 103);
  Label10 = MakeFigure(GroupBox1, QStringLiteral("Tournez  dans la position"), 22, 16, groupRight);
  Label11 = MakeFigure(GroupBox1, QStringLiteral("MINIMUM"), 54, 32, groupRight);
  Label12 = MakeFigure(GroupBox1, QStringLiteral("0.00"), 70, 46, groupRight);
  Button15 = MakeButton(GroupBox1, QStringLiteral("Appuyez ensuite"), 22, 68, 119, 25, false);
  GroupBox1->hide();

  Label21 = MakeCaption(this, QStringLiteral("Attenuation Lahy:"), 384, 228, 83);
  Edit18 = MakeEdit(this, QStringLiteral("0"), 472, 224, 51);
  Label22 = MakeCaption(this, QStringLiteral("Attenuation Voitures:"), 368, 252, 98);
  Edit19 = MakeEdit(this, QStringLiteral("0"), 472, 248, 51);

  // Edit<n> sits at index n - 1, the same position as its key in kStationSettings. Loading, saving
  // and Edit(n) all go by position, so a changed order would store values under the wrong keys.
  edits_ = {Edit1,  Edit2,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit9, Edit10,
            Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18, Edit19};

  // Tab order: the settings column, the two command buttons, the Min/Max
  // buttons, the calibration box, the bounds, then the coefficients.
  const std::array<QWidget*, 30> tabOrder = {
      Edit1,   Edit2,   Edit3,   Edit4,   Edit5,   Edit6,   Edit7,   Edit8,   Edit9,    Button1,
      Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9, Button10, Button15,
      Edit10,  Edit11,  Edit12,  Edit13,  Edit14,  Edit15,  Edit16,  Edit17,  Edit18,   Edit19};
  // Each call links one neighbouring pair, so the loop starts at 1 and the order of the array is
  // the order of the chain.
  for (std::size_t i = 1; i < tabOrder.size(); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }

  const auto wire = [this](QPushButton* button, void (TForm3::*handler)()) {
    // The inner lambda runs long after wire has returned, so it holds the method pointer by value.
    OnClick(button, platform_, [this, handler] { (this->*handler)(); });
  };
  wire(Button1, &TForm3::Button1Click);
  wire(Button2, &TForm3::Button2Click);
  wire(Button3, &TForm3::Button3Click);
  wire(Button4, &TForm3::Button4Click);
  wire(Button5, &TForm3::Button5Click);
  wire(Button6, &TForm3::Button6Click);
  wire(Button7, &TForm3::Button7Click);
  wire(Button8, &TForm3::Button8Click);
  wire(Button9, &TForm3::Button9Click);
  wire(Button10, &TForm3::Button10Click);
  wire(Button15, &TForm3::Button15Click);
  wire(linkButton, &TForm3::LinkButtonClick);

  // Timer1 is only prepared here; OpenCapture starts it and Button15Click stops it.
  Timer1->SetInterval(250);
  Timer1->SetHandler([this] { Timer1Timer(); });
  Timer2->SetInterval(500);
  Timer2->SetHandler([this] { Timer2Timer(); });

  // This has to come after edits_ is filled, since FormCreate writes through its pointers, which
  // are null until then.
  FormCreate();
  Timer2->Start();
}

// Defined here because the header only forward-declares Timer, and unique_ptr needs the whole type
// to delete it. The timers go with the members, before the base class deletes the child labels
// their handlers write to.
TForm3::~TForm3() = default;

void TForm3::FormCreate() {
  // loaded_ keeps the full texts, because an edit box may show only the start of a long one;
  // Button1Click compares against it.
  loaded_ = LoadStationSettings(IniFile(settingsPath_));
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    edits_[i]->setText(loaded_[i]);
  }
}

void TForm3::Button1Click() {
  StationSettingsTexts texts;
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    texts[i] = edits_[i]->text();
    // An edit box holds at most maxLength() characters: a longer stored
    // value shows cut, and an untouched field stands for the whole of it
    // (which the save then refuses, rather than cutting it silently).
    const QString& loaded = loaded_[i];
    // With QLineEdit's default limit of 32767, a stored text of 40000 characters shows its first
    // 32767. If the box still holds exactly those, all 40000 are passed on; after any edit, the
    // box's own text is used.
    if (loaded.size() > edits_[i]->maxLength() && texts[i] == loaded.left(edits_[i]->maxLength())) {
      texts[i] = loaded;
    }
  }
  IniFile file(settingsPath_);
  try {
    SaveStationSettings(file, texts);
  } catch (const IniFileError& error) {
    // Nothing was written; the window stays open with its fields as they
    // are, so the administrator can correct them and try again.
    platform_.dialogs().ShowError(this, error.message());
    // Leaving before close() is what keeps the window open after a refused save.
    return;
  }
  close();
}

// Nothing is written, and the edit boxes are not put back to the loaded texts here.
void TForm3::Button2Click() { close(); }

// The index into kCaptureButtons is the button's number less 3, so Button7 opens entry 4.
void TForm3::Button3Click() { OpenCapture(0); }
void TForm3::Button4Click() { OpenCapture(1); }
void TForm3::Button5Click() { OpenCapture(2); }
void TForm3::Button6Click() { OpenCapture(3); }
void TForm3::Button7Click() { OpenCapture(4); }
void TForm3::Button8Click() { OpenCapture(5); }
void TForm3::Button9Click() { OpenCapture(6); }
void TForm3::Button10Click() { OpenCapture(7); }

// The chosen entry tells which bound is captured and which edit box names the channel.
// channelField is passed to Edit, so it counts from 1, not from 0.
void TForm3::OpenCapture(int button) {
  const CaptureButton& which = kCaptureButtons[std::size_t(button)];
  GroupBox1->show();
  Label11->setText(which.maximum ? QStringLiteral("MAXIMUM") : QStringLiteral("MINIMUM"));
  // The channel field's text as it is now, saved or not.
  capture_.Open(which, Edit(which.channelField)->text());
  Timer1->Start();
}

void TForm3::Timer1Timer() {
  // With no channel chosen yet the figure stays as it is.
  if (const std::optional<int> source = capture_.source()) {
    Label12->setText(channels_.Readout(*source));
  }
}

// Copies the text shown in Label12, not a fresh reading, so the bound gets the very figure on
// screen. With no target nothing is copied, but the capture still ends. The new bound stays in its
// edit box until Button1Click saves it.
void TForm3::Button15Click() {
  if (const std::optional<int> target = capture_.target()) {
    Edit(*target)->setText(Label12->text());
  }
  Timer1->Stop();
  GroupBox1->hide();
}

void TForm3::SetExaminerLinkControl(ExaminerLinkControl control) {
  link_ = std::move(control);
  // An empty std::function converts to false, so a control without useKeyFile hides the button and
  // one without status hides the line. The test reads link_, as control has been moved from.
  linkButton->setVisible(bool(link_.useKeyFile));
  linkStatus->setVisible(bool(link_.status));
  ShowLinkStatus();
}

// The link may have changed while the window was hidden, so its state is asked for again at each
// showing.
void TForm3::showEvent(QShowEvent* event) {
  ShowLinkStatus();
  StationWindow::showEvent(event);
}

void TForm3::ShowLinkStatus() {
  const QString text = link_.status ? link_.status() : QString();
  linkStatus->setText(text);
  // The box's label does not exist until LinkButtonClick has built the box, while this method
  // already runs before that.
  if (linkBoxStatus != nullptr) {
    linkBoxStatus->setText(text);
  }
}

void TForm3::LinkButtonClick() {
  if (!link_.useKeyFile) {
    return;
  }
  // The box is built once and then reused; as a child of this window it is deleted with it.
  if (linkBox == nullptr) {
    linkBox = new QDialog(this);
    linkBox->setWindowTitle(QStringLiteral("Liaison examinateur"));
    linkBoxStatus = new QLabel;
    linkBoxStatus->setWordWrap(true);
    auto* help = new QLabel(QStringLiteral(
        "Fichier de la clé du centre, créé par la console (« Réglages… » ou "
        "condora-console --new-examiner-key FICHIER) et copié sur ce poste. Avec une clé, "
        "seule une console qui la détient pilote ce poste, et la liaison est chiffrée."));
    help->setWordWrap(true);
    linkKeyFile = new QLineEdit;
    linkProblem = new QLabel;
    linkProblem->setWordWrap(true);
    auto* use = new QPushButton(QStringLiteral("Utiliser cette clé"));
    auto* none = new QPushButton(QStringLiteral("Sans clé"));
    auto* done = new QPushButton(QStringLiteral("Fermer"));
    OnClick(use, platform_, [this] { UseKeyClick(); });
    OnClick(none, platform_, [this] { NoKeyClick(); });
    connect(done, &QPushButton::clicked, linkBox, &QDialog::close);
    // This layout and its buttons have no parent yet; they get one when addLayout puts them under
    // the layout of linkBox.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(use);
    buttons->addWidget(none);
    buttons->addStretch(1);
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(linkBox);
    layout->addWidget(linkBoxStatus);
    layout->addWidget(help);
    layout->addWidget(linkKeyFile);
    layout->addWidget(linkProblem);
    layout->addLayout(buttons);
    linkBox->setMinimumWidth(480);
  }
  // Every opening starts from the key file in use, so a path typed earlier but not taken is
  // dropped, along with the last problem shown.
  linkKeyFile->setText(link_.keyFile ? link_.keyFile() : QString());
  linkProblem->clear();
  ShowLinkStatus();
  // open() shows the box modal to its window and returns at once; the clicks are handled later,
  // from the event loop.
  linkBox->open();
}

// Blanks around the path are dropped, so a field holding only blanks gives an empty path and acts
// like NoKeyClick.
void TForm3::UseKeyClick() { UseKeyFile(linkKeyFile->text().trimmed()); }

void TForm3::NoKeyClick() { UseKeyFile(QString()); }

// Needs link_.useKeyFile to be set, as calling an empty std::function throws; LinkButtonClick
// checks this before it opens the box. An empty answer means success, and the field then shows the
// path taken, or nothing when no key is used. After a refusal the typed text stays beside the
// reason.
void TForm3::UseKeyFile(const QString& path) {
  const QString why = link_.useKeyFile(path);
  linkProblem->setText(why);
  if (why.isEmpty()) {
    linkKeyFile->setText(path);
  }
  ShowLinkStatus();
}

void TForm3::Timer2Timer() {
  // Channels count from 1 and labels from 0, so channel 5 goes to index 4, Label17. displayLabels_
  // has eight places, so kChannelCount must not exceed 8.
  for (int channel = 1; channel <= InputChannels::kChannelCount; ++channel) {
    displayLabels_[std::size_t(channel - 1)]->setText(
        VoltageDisplayText(channel, channels_.Readout(channel)));
  }
}

}  // namespace condora
