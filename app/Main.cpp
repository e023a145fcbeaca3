// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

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
#include "condora/Version.h"
#include "link/Commands.h"
#include "link/Messages.h"
#include "platform/Platform.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/PictureBox.h"
#include "widgetkit/Style.h"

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
    : ServerSocket(platform.clock()), platform_(platform), adminCode_(adminCode) {
  SetUpWindow(this, QStringLiteral("Condora"), 293, 463);
  // Its place on a screen of the layout's size; shown on a smaller free
  // area (a larger text size, a task bar), it is moved in just enough.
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
  Label17 = MakeLabel(this, QStringLiteral("v" CONDORA_VERSION), 240, 400, true);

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

  OnClick(Button1, platform_, [this] { Button1Click(); });
  OnClick(Button2, platform_, [this] { Button2Click(); });
  OnClick(Button3, platform_, [this] { Button3Click(); });
  OnClick(Button4, platform_, [this] { Button4Click(); });
  OnClick(Button5, platform_, [this] { Button5Click(); });
  OnClick(Button6, platform_, [this] { Button6Click(); });
  OnClick(Button7, platform_, [this] { Button7Click(); });

  auto* shortcut = new QShortcut(kSettingsShortcut, this);
  OnActivated(shortcut, platform_, [this] { Button5Click(); });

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
  platform_.dialogs().AskMasked(this, QStringLiteral("Parametres"), QStringLiteral("Mot de passe?"),
                                QStringLiteral("0"),
                                [this](const QString& typed) { CheckAdminCode(typed); });
}

void TForm1::CheckAdminCode(const QString& typed) {
  const QString refusal = QStringLiteral("Cette operation necessite un administrateur");
  const auto now = [this] { return std::int64_t(platform_.clock().NowMicros() / 1000); };
  const auto waitLine = [](std::int64_t ms) {
    return QStringLiteral("\nNouvel essai possible dans %1 s.").arg((ms + 999) / 1000);
  };
  if (const std::int64_t wait = throttle_.RemainingMs(now()); wait > 0) {
    platform_.dialogs().ShowMessage(this, refusal + waitLine(wait));
    return;
  }
  if (!AdminCode::IsWellFormed(typed)) {
    // Not four digits (Cancel gives "0"): it cannot be the code, and is no
    // guess at it either.
    platform_.dialogs().ShowMessage(this, refusal);
    return;
  }
  if (checkingCode_) {
    return;  // the answer to the code typed before is on its way
  }
  // The hash takes a quarter of a second: computed beside the UI thread, so
  // that no test's timer waits for it.
  checkingCode_ = true;
  adminCode_.MatchesLater(typed, this, [this, refusal, now, waitLine](bool matches) {
    checkingCode_ = false;
    if (matches) {
      throttle_.Succeeded();
      windows_.parametres->ShowWindow();
      return;
    }
    throttle_.Failed(now());
    const std::int64_t wait = throttle_.RemainingMs(now());
    platform_.dialogs().ShowMessage(this, wait > 0 ? refusal + waitLine(wait) : refusal);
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
