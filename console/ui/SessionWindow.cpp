// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/SessionWindow.h"

#include <QBackingStore>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "console/Wording.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/ScreenFit.h"

namespace condora::console {

namespace {

// What the view says is plain text (a station's words are never read as
// markup), unless the window builds the markup itself.
QLabel* WrappingLabel(Qt::TextFormat format = Qt::PlainText) {
  auto* label = new QLabel;
  label->setWordWrap(true);
  label->setTextFormat(format);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// A line of figures that changes with every report: not selectable, so
// that the label draws and measures its text directly instead of through a
// text document (several times the work, on every report).
QLabel* FigureLabel() {
  auto* label = new QLabel;
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void SetStyle(QWidget* widget, const QString& style) {
  if (widget->styleSheet() != style) {
    widget->setStyleSheet(style);
  }
}

// Each report shows the whole view again: only what changed is set, so an
// unchanged label is neither measured nor laid out nor repainted again.
template <typename Widget>
void SetText(Widget* widget, const QString& text) {
  if (widget->text() != text) {
    widget->setText(text);
  }
}

}  // namespace

SessionWindow::SessionWindow(Platform& platform, bool readOnly, QWidget* parent)
    : QWidget(parent, Qt::Window), readOnly_(readOnly) {
  header = WrappingLabel(Qt::RichText);
  warning = WrappingLabel();
  warning->setStyleSheet(
      QStringLiteral("QLabel { background: #fff4d6; border: 1px solid #d9a400; padding: 6px; }"));
  warning->hide();

  auto* grid = new QGridLayout;
  grid_ = grid;
  for (size_t i = 0; i < kAllTests.size(); ++i) {
    const TestId test = kAllTests[i];
    TestPanel& panel = panels[i];
    panel.box = new QGroupBox(TestName(test));
    auto* inner = new QVBoxLayout(panel.box);
    if (!readOnly_) {
      auto* row = new QHBoxLayout;
      for (const CommandButton& b : ButtonsOf(test)) {
        auto* button = new QPushButton(b.caption);
        button->setToolTip(b.tip);
        // No keyboard focus: a Space or Enter typed later must not send
        // the last word clicked again.
        button->setFocusPolicy(Qt::NoFocus);
        const Command command = b.command;
        OnClick(button, platform, [this, command] {
          if (onCommand) {
            onCommand(command);
          }
        });
        if (b.command == Command::kSoundRegulate) {
          // Its caption says whether the sound is on: as wide as the wider
          // of its two, so that neither is cut when it changes.
          int widest = 0;
          for (const QString& state : {QStringLiteral(" : activé"), QStringLiteral(" : coupé")}) {
            button->setText(b.caption + state);
            widest = std::max(widest, button->sizeHint().width());
          }
          button->setMinimumWidth(widest);
          button->setText(b.caption);
        }
        panel.buttons.push_back(button);
        row->addWidget(button);
      }
      row->addStretch();
      inner->addLayout(row);
    }
    panel.start = WrappingLabel();
    panel.live = FigureLabel();
    panel.scores = WrappingLabel();
    panel.steps = WrappingLabel();
    panel.verdict = WrappingLabel();
    panel.note = WrappingLabel();
    QFont small = panel.note->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    small.setItalic(true);
    panel.note->setFont(small);
    panel.otherRuns = WrappingLabel();
    QFont other = panel.otherRuns->font();
    other.setPointSizeF(other.pointSizeF() * 0.9);
    panel.otherRuns->setFont(other);
    panel.otherRuns->setStyleSheet(QStringLiteral("color: #505050"));
    panel.start->setFont(other);
    panel.start->setStyleSheet(QStringLiteral("color: #505050"));
    inner->addWidget(panel.start);
    inner->addWidget(panel.live);
    inner->addWidget(panel.scores);
    inner->addWidget(panel.steps);
    inner->addWidget(panel.verdict);
    inner->addWidget(panel.note);
    panel.norms = WrappingLabel(Qt::RichText);
    panel.norms->setFont(small);
    panel.norms->hide();
    inner->addWidget(panel.norms);
    inner->addWidget(panel.otherRuns);
    inner->addStretch(1);
    grid->addWidget(panel.box, int(i / 2), int(i % 2));
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  conclusion = WrappingLabel();
  QFont bold = conclusion->font();
  bold.setBold(true);
  conclusion->setFont(bold);

  reportArea_ = new QHBoxLayout;
  auto* remarksRow = new QHBoxLayout;
  if (!readOnly_) {
    remarks = new QPlainTextEdit;
    remarks->setPlaceholderText(
        QStringLiteral("Observations de l’examinateur, portées sur le rapport"));
    remarks->setTabChangesFocus(true);
    remarks->setMaximumHeight(remarks->fontMetrics().lineSpacing() * 3 + 12);
    saveRemarks = new QPushButton(QStringLiteral("Enregistrer les observations"));
    OnClick(saveRemarks, platform, [this] {
      if (onSaveRemarks) {
        onSaveRemarks(Remarks());
      }
    });
    remarksRow->addWidget(remarks, 1);
    remarksRow->addWidget(saveRemarks, 0, Qt::AlignTop);
  }
  closeButton = new QPushButton(readOnly_ ? QStringLiteral("Fermer la fenêtre")
                                          : QStringLiteral("Clore la séance"));
  OnClick(closeButton, platform, [this] {
    if (onClose) {
      onClose();
    }
  });
  saving = new QLabel;
  saving->hide();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(saving);
  bottom->addStretch();
  bottom->addWidget(closeButton);

  // The tests, the conclusion and the report scroll between the header and
  // the buttons: whatever a session holds, every line is shown whole and the
  // window keeps to the screen.
  auto* body = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addLayout(grid);
  bodyLayout->addWidget(conclusion);
  bodyLayout->addLayout(remarksRow);
  bodyLayout->addLayout(reportArea_);
  bodyLayout->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidget(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Sideways only when a part of it is wider than the window can be (a
  // report's plots at a large display scale): it is then reached by
  // scrolling, never cut off.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport_ = scroll->viewport();
  viewport_->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addWidget(warning);
  layout->addWidget(scroll, 1);
  layout->addLayout(bottom);
  ResizeWithinScreen(*this, kDefaultSize);
}

bool SessionWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::Resize) {
    ArrangeTests(viewport_->width());
  }
  return QWidget::eventFilter(watched, event);
}

void SessionWindow::ArrangeTests(int width) {
  int widest = 0;
  for (const TestPanel& panel : panels) {
    widest = std::max(widest, panel.box->minimumSizeHint().width());
  }
  const int columns = width >= 2 * widest + grid_->horizontalSpacing() ? 2 : 1;
  if (columns == columns_) {
    return;
  }
  columns_ = columns;
  for (size_t i = 0; i < panels.size(); ++i) {
    grid_->removeWidget(panels[i].box);
  }
  for (size_t i = 0; i < panels.size(); ++i) {
    grid_->addWidget(panels[i].box, int(i) / columns, int(i) % columns);
  }
  grid_->setColumnStretch(1, columns == 2 ? 1 : 0);
  // Laid out again now, not at the next turn of the loop: the wrapped lines
  // take their heights for this width before anything reads or draws them.
  if (QWidget* body = grid_->parentWidget(); body != nullptr && body->layout() != nullptr) {
    body->layout()->activate();
  }
}

// Replaces whatever is in the box, unsaved typing included, and becomes the text RemarksChanged
// compares with.
void SessionWindow::SetRemarks(const QString& text) {
  savedRemarks_ = text;
  if (remarks != nullptr) {
    remarks->setPlainText(text);
  }
}

QString SessionWindow::Remarks() const {
  // Without a box the stored text comes back as it was given, untrimmed.
  return remarks != nullptr ? remarks->toPlainText().trimmed() : savedRemarks_;
}

bool SessionWindow::RemarksChanged() const {
  // Both sides are trimmed, so a stored "calme " and a box holding "calme" count as equal. While
  // following, typed text is never reported as a change.
  return !following_ && Remarks() != savedRemarks_.trimmed();
}

// A non-empty text blocks closing and saving until a call with an empty one releases them. The
// command buttons are not affected.
void SessionWindow::SetSaving(const QString& what) {
  saving->setText(what);
  saving->setVisible(!what.isEmpty());
  closeButton->setEnabled(what.isEmpty());
  if (saveRemarks != nullptr) {
    saveRemarks->setEnabled(what.isEmpty());
  }
}

void SessionWindow::SetFollowing(bool following) {
  following_ = following;
  // The box and its button are created together, so one null check covers both. Hiding keeps the
  // typed text for when following ends.
  if (remarks != nullptr) {
    remarks->setVisible(!following);
    saveRemarks->setVisible(!following);
  }
  closeButton->setText(following || readOnly_ ? QStringLiteral("Fermer la fenêtre")
                                              : QStringLiteral("Clore la séance"));
}

void SessionWindow::Show(const SessionView& view) {
  setWindowTitle(
      QStringLiteral("Séance de %1 sur %2").arg(view.candidate.section(u',', 0, 0), view.station));
  QString head = QStringLiteral("<b>%1</b><br>%2 · examinateur : %3<br>%4, séance ouverte le %5")
                     .arg(view.candidate.toHtmlEscaped(), view.categories.toHtmlEscaped(),
                          view.examiner.toHtmlEscaped(), StationLabel(view.station).toHtmlEscaped(),
                          view.opened.toHtmlEscaped());
  if (!view.closed.isEmpty()) {
    head += QStringLiteral(", close le %1").arg(view.closed.toHtmlEscaped());
  }
  if (view.readOnly) {
    head += QStringLiteral(" (consultation seule)");
  }
  SetText(header, head);
  SetText(warning, view.warning);
  warning->setVisible(!view.warning.isEmpty());
  for (size_t i = 0; i < panels.size(); ++i) {
    const TestView& t = view.tests[i];
    TestPanel& panel = panels[i];
    SetText(panel.start, t.start);
    panel.start->setVisible(!t.start.isEmpty());
    SetText(panel.live, t.live);
    panel.live->setVisible(!t.live.isEmpty());
    // Figures of a run that is no longer under way are greyed, never shown
    // as current.
    SetStyle(panel.live,
             t.liveIsCurrent ? QStringLiteral("color: #00602a") : QStringLiteral("color: #707070"));
    SetText(panel.scores, t.scores);
    panel.scores->setVisible(!t.scores.isEmpty());
    SetText(panel.steps, t.steps);
    panel.steps->setVisible(!t.steps.isEmpty());
    SetText(panel.verdict, t.level.isEmpty()
                               ? t.verdict
                               : QStringLiteral("Niveau %1. %2").arg(t.level, t.verdict));
    panel.verdict->setVisible(!panel.verdict->text().isEmpty());
    SetText(panel.note, t.note);
    panel.note->setVisible(!t.note.isEmpty());
    SetText(panel.otherRuns, t.otherRuns.isEmpty() ? QString()
                                                   : QStringLiteral("Autres passages :\n– ") +
                                                         t.otherRuns.join(QStringLiteral("\n– ")));
    panel.otherRuns->setVisible(!t.otherRuns.isEmpty());
    const std::vector<CommandButton>& captions = ButtonsOf(kAllTests[i]);
    for (size_t k = 0; k < panel.buttons.size(); ++k) {
      QPushButton* button = panel.buttons[k];
      button->setEnabled(!view.readOnly && view.closed.isEmpty());
      // The exit sound's button says whether the sound is on.
      if (k < captions.size() && captions[k].command == Command::kSoundRegulate) {
        SetText(button, captions[k].caption + (view.exitSoundOn ? QStringLiteral(" : activé")
                                                                : QStringLiteral(" : coupé")));
      }
    }
  }
  SetText(conclusion, view.conclusion.isEmpty()
                          ? QString()
                          : QStringLiteral("Conclusion : ") + view.conclusion);
  conclusion->setVisible(!view.conclusion.isEmpty());
}

// Writes each panel's flags, then ranks, then history, replacing the waiting text. A test with no
// lines has its label emptied and hidden, and its reserved height dropped to 0.
void SessionWindow::ShowNotes(const std::array<TestNotes, 4>& notes) {
  for (size_t i = 0; i < panels.size(); ++i) {
    const TestNotes& n = notes[i];
    QStringList lines;
    for (const QString& flag : n.flags) {
      lines << QStringLiteral("<span style=\"color:#c00000\"><b>%1</b></span>")
                   .arg(flag.toHtmlEscaped());
    }
    for (const QString& rank : n.ranks) {
      lines << rank.toHtmlEscaped();
    }
    if (!n.history.isEmpty()) {
      lines << n.history.toHtmlEscaped();
    }
    QLabel* label = panels[i].norms;
    label->setText(lines.join(QStringLiteral("<br>")));
    label->setVisible(!lines.isEmpty());
    // A wrapped label in a grid is not always given the height its lines
    // need: ask for it at the width it has.
    label->setMinimumHeight(lines.isEmpty() ? 0 : label->heightForWidth(label->width()));
  }
  // Told last, when the four labels already hold the new notes.
  if (onNotes) {
    onNotes(notes);
  }
}

void SessionWindow::ShowNotesPending(const std::vector<TestId>& replaced) {
  for (size_t i = 0; i < panels.size(); ++i) {
    TestPanel& panel = panels[i];
    const bool stale = std::find(replaced.begin(), replaced.end(), kAllTests[i]) != replaced.end();
    if (stale || panel.norms->text().isEmpty()) {
      panel.norms->setText(QStringLiteral("Normes locales et historique : calcul en cours…"));
      panel.norms->show();
    }
  }
}

void SessionWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    LetGoOfImage();
  }
}

void SessionWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  LetGoOfImage();
}

void SessionWindow::LetGoOfImage() {
  // The least image a backing store holds; it is sized to the window again
  // before the window is next drawn.
  constexpr QSize kLeast(1, 1);
  if (QBackingStore* store = backingStore(); store != nullptr && store->size() != kLeast) {
    store->resize(kLeast);
  }
}

}  // namespace condora::console
