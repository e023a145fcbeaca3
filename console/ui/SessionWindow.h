// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QSize>
#include <QWidget>

#include <array>
#include <functional>

#include "console/norms/NormsNotes.h"
#include "console/tracking/CommandGroups.h"
#include "console/tracking/SessionView.h"

class QBoxLayout;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace condora {
class Platform;
}

namespace condora::console {

// One test's part of the session view: its command buttons, its live
// figures and, once it has completed, its scores, level and verdict.
struct TestPanel {
  QGroupBox* box = nullptr;
  std::vector<QPushButton*> buttons;
  QLabel* start = nullptr;  // how the latest run was started, when said
  QLabel* live = nullptr;
  QLabel* scores = nullptr;
  QLabel* steps = nullptr;
  QLabel* verdict = nullptr;
  QLabel* note = nullptr;
  // Beside the verdict: validity flags in red, local ranks, the previous
  // session; filled when they have been worked out.
  QLabel* norms = nullptr;
  QLabel* otherRuns = nullptr;  // the session's other runs of the test
};

// A candidate's session on a station: drives the station with the command
// words and shows each test's figures as they arrive. A past session is
// shown read-only, without the command buttons.
class SessionWindow : public QWidget {
 public:
  // Its buttons run their handlers through `platform`, so that what a
  // handler throws reaches the error box.
  SessionWindow(Platform& platform, bool readOnly, QWidget* parent = nullptr);

  // Its size when it opens, where the screen has room for it: inside a
  // 1366 × 768 screen at 100 % with its title bar and a panel.
  static constexpr QSize kDefaultSize{1280, 680};

  void Show(const SessionView& view);
  // The flags, ranks and history of each test (indexed by TestId); a
  // waiting text while they are worked out, in place of those shown for the
  // tests in `replaced` (their run shown is no longer the one they were of)
  // and where none are shown yet.
  void ShowNotes(const std::array<TestNotes, 4>& notes);
  void ShowNotesPending(const std::vector<TestId>& replaced = {});

  // A button of a test was clicked.
  std::function<void(Command command)> onCommand;
  std::function<void()> onClose;
  // The notes have been shown (for the report's panel, which prints them).
  std::function<void(const std::array<TestNotes, 4>&)> onNotes;
  // The examiner's remarks of an open session were saved.
  std::function<void(const QString& remarks)> onSaveRemarks;

  // The remarks as stored, in the box of an open session.
  void SetRemarks(const QString& remarks);
  QString Remarks() const;
  bool RemarksChanged() const;
  // What the records are writing for this window ("Enregistrement en
  // cours…"), said beside its buttons, which wait meanwhile; empty: nothing.
  void SetSaving(const QString& what);
  // A session another console opened, followed here: its remarks are not
  // offered, and the window's button only closes the window.
  void SetFollowing(bool following);
  bool following() const { return following_; }

  // The place for the actions and plots of a finished session (printing,
  // PDF export, plots): empty here, filled by whoever shows reports. It
  // sits under the tests, above the session's own buttons, and keeps its
  // place whatever the window shows.
  QBoxLayout* reportArea() { return reportArea_; }

  QLabel* header;
  QLabel* warning;
  std::array<TestPanel, 4> panels;
  QLabel* conclusion;
  QPlainTextEdit* remarks = nullptr;  // an open session's only
  QPushButton* saveRemarks = nullptr;
  QPushButton* closeButton;
  QLabel* saving;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A window out of sight (minimized or hidden) lets go of the image it is
  // drawn into, several megabytes at its size: a centre's many sessions
  // each keep a window. It is drawn anew when it comes back.
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void LetGoOfImage();
  // The tests two by two where the window is wide enough for two of them
  // side by side, one under another where it is not (a large display
  // scale): every button and line stays within the window's width.
  void ArrangeTests(int width);

  QGridLayout* grid_;
  QWidget* viewport_;
  int columns_ = 2;
  bool readOnly_;
  bool following_ = false;
  QString savedRemarks_;
  QBoxLayout* reportArea_;
};

}  // namespace condora::console
