#include "app/Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include "app/AdminCode.h"
#include "widgetkit/PictureBox.h"
#include "widgetkit/Style.h"
#include "link/Commands.h"
#include "link/Messages.h"
#include "platform/Platform.h"

namespace condora {

namespace {

const QColor kLinkBlue{0, 0, 255};
const QColor kLinkRed{255, 0, 0};

// The log of the examiner link keeps the latest lines only, each cut to a
// readable length: a console that floods the link must not exhaust the
// station's memory.
constexpr int kMemoMaxLines = 2000;
constexpr int kMemoMaxLineLength = 1000;

// The administrators' way to the settings gate, whose button is hidden.
const QKeySequence kSettingsShortcut(QStringLiteral("Ctrl+Shift+P"));

}  // namespace

ProductLabel::ProductLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
    : QLabel(text, parent), onClick_(std::move(onClick)) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  SetTextColor(this, kLinkBlue);
}

void ProductLabel::mouseMoveEvent(QMouseEvent* event) {
  SetTextColor(this, kLinkRed);
  QLabel::mouseMoveEvent(event);
}

void ProductLabel::leaveEvent(QEvent* event) {
  SetTextColor(this, kLinkBlue);
  QLabel::leaveEvent(event);
}

void ProductLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      onClick_) {
    onClick_();
  }
  QLabel::mouseReleaseEvent(event);
}

TForm1::TForm1(Platform& platform, const AdminCode& adminCode)
    : platform_(platform), adminCode_(adminCode) {
  SetUpWindow(this, QStringLiteral("Condora"), 293, 463);
  move(489, 261);

  Image1 = new PictureBox(this, 56, 24, 169, 129);
  Image1->SetPicture(QImage(QStringLiteral(":/art/menu.png")));

  Button2 = MakeButton(this, QStringLiteral("Chronoscope"), 60, 176, 160, 25);
  Button4 = MakeButton(this, QStringLiteral("VCM"), 60, 206, 160, 25);
  Button3 = MakeButton(this, QStringLiteral("Voiture"), 60, 236, 160, 25);
  Button1 = MakeButton(this, QStringLiteral("Tourneur de Lahy"), 60, 266, 160, 25);
  Button7 = MakeButton(this, QStringLiteral("RESULTATS"), 60, 326, 160, 25);
  Button7->setEnabled(false);

  Label14 = new ProductLabel(QStringLiteral("Condora"), this, [this] { Label14Click(); });
  Label14->setFont(StationFont(8, true));
  Label14->setGeometry(108, 400, 84, 13);
  Label14->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label17 = MakeLabel(this, QStringLiteral("v2.0"), 240, 400, true);

  // The developer area: on the window, out of sight, never shown.
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(332, 326, 185, 89);
  Memo1->setPlainText(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setMaximumBlockCount(kMemoMaxLines);
  Memo1->hide();
  Button5 = MakeButton(this, QStringLiteral("Parametres"), 356, 212, 93, 25);
  Button5->hide();
  Button6 = MakeButton(this, QStringLiteral("Send"), 352, 272, 75, 25);
  Button6->hide();
  Label2 = MakeLabel(this, QStringLiteral("Boitier non branche ou port USB incorrect!"), 344, 20);
  Label2->hide();
  for (int i = 0; i < kChannelCount; ++i) {
    // Two columns of four, at left 344 and 386, top 70 to 130.
    QLabel* label = MakeLabel(this, QStringLiteral("0"), i < 4 ? 344 : 386, 70 + (i % 4) * 20);
    label->hide();
    channelLabels[std::size_t(i)] = label;
  }

  connect(Button1, &QPushButton::clicked, this,
          [this] { platform_.RunGuarded([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { platform_.RunGuarded([this] { Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this,
          [this] { platform_.RunGuarded([this] { Button3Click(); }); });
  connect(Button4, &QPushButton::clicked, this,
          [this] { platform_.RunGuarded([this] { Button4Click(); }); });
  connect(Button5, &QPushButton::clicked, this,
          [this] { platform_.RunGuarded([this] { Button5Click(); }); });
  connect(Button6, &QPushButton::clicked, this,
          [this] { platform_.RunGuarded([this] { Button6Click(); }); });
  connect(Button7, &QPushButton::clicked, this,
          [this] { platform_.RunGuarded([this] { Button7Click(); }); });

  auto* shortcut = new QShortcut(kSettingsShortcut, this);
  connect(shortcut, &QShortcut::activated, this,
          [this] { platform_.RunGuarded([this] { Button5Click(); }); });

  ServerSocket.SetReadHandler([this](const QByteArray& text) { ServerSocketClientRead(text); });
}

TForm1::~TForm1() = default;

void TForm1::EnableResults() { Button7->setEnabled(true); }

QString TForm1::Readout(int channel) const {
  if (channel < 1 || channel > kChannelCount) {
    return QString();
  }
  return channelLabels[std::size_t(channel - 1)]->text();
}

void TForm1::SetReadout(int channel, const QString& millivolts) {
  if (channel >= 1 && channel <= kChannelCount) {
    channelLabels[std::size_t(channel - 1)]->setText(millivolts);
  }
}

void TForm1::ServerSocketClientRead(const QByteArray& text) {
  // Only the start of a long text is shown: every byte gives at least one
  // character, so the first bytes are all the line can hold.
  QString line = VisibleText(text.left(kMemoMaxLineLength));
  if (text.size() > kMemoMaxLineLength || line.size() > kMemoMaxLineLength) {
    line = line.left(kMemoMaxLineLength) + QStringLiteral("... (%1 octets)").arg(text.size());
  }
  Memo1->appendPlainText(line);
  if (commandHandler_) {
    commandHandler_(text);
  }
}

void TForm1::Button1Click() { windows_.lahy->ShowWindow(); }
void TForm1::Button2Click() { windows_.chronoscope->ShowWindow(); }
void TForm1::Button3Click() { windows_.voiture->ShowWindow(); }
void TForm1::Button4Click() { windows_.vcm->ShowWindow(); }
void TForm1::Button7Click() { windows_.resultats->ShowWindow(); }

void TForm1::Button5Click() {
  platform_.dialogs().AskMasked(
      this, QStringLiteral("Parametres"), QStringLiteral("Mot de passe?"), QStringLiteral("0"),
      [this](const QString& typed) {
        if (adminCode_.Matches(typed)) {
          windows_.parametres->ShowWindow();
        } else {
          platform_.dialogs().ShowMessage(
              this, QStringLiteral("Cette operation necessite un administrateur"));
        }
      });
}

void TForm1::Button6Click() { ServerSocket.SendToOldest(LinkTestMessage()); }

void TForm1::Label14Click() {
  platform_.browser().OpenUrl(QUrl(QString::fromLatin1(kProductPage)));
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the program, whatever else is open.
  event->accept();
  QCoreApplication::quit();
}

}  // namespace condora
