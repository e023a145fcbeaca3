// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The station put together, with the simulated platform.

#include "app/Station.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>

#include "app/AdminCode.h"
#include "app/Main.h"
#include "app/StationLink.h"
#include "platform/SimulatedPlatform.h"
#include "results/Unit7.h"
#include "settings/Parametres.h"
#include "tests/chronoscope/Chronoscope.h"
#include "tests/coordination/Voiture.h"
#include "tests/lahy/Unit6.h"
#include "tests/vcm/Unit5.h"
#include "testsupport/Pump.h"

namespace condora {
namespace {

// Runs the whole station with its windows on a simulated platform, which records message boxes,
// prompts, errors and opened pages and lets a test advance the clock. Each test gets a new station
// whose administrator code is 2468 and whose settings lie in a temporary folder. The tests click,
// send events or call handlers directly, then look at the windows and the recorder. The order of
// the members matters: adminCode_ takes its path from dir_, and station_ comes last so that it is
// destroyed before the platform, options and code it was built with.
class StationTest : public ::testing::Test {
 protected:
  StationTest() : adminCode_(dir_.filePath(QStringLiteral("station.ini"))) {
    adminCode_.Store(QStringLiteral("2468"));
    options_.settingsPath = dir_.filePath(QStringLiteral("param.ini"));
    station_ = std::make_unique<Station>(platform_, options_, adminCode_);
  }

  QTemporaryDir dir_;
  AdminCode adminCode_;
  StationOptions options_;
  SimulatedPlatform platform_;
  std::unique_ptr<Station> station_;
};

TEST_F(StationTest, CreatesTheWindowsInOrderAndShowsOnlyTheMainMenu) {
  // The vectors compare position by position, so the order is checked as well as the set: form 3
  // comes after form 5, not after form 2.
  const std::vector<QWidget*> expected = {
      &station_->form1(), &station_->form2(), &station_->form4(), &station_->form5(),
      &station_->form3(), &station_->form6(), &station_->form7()};
  EXPECT_EQ(station_->windowsInCreationOrder(), expected);
  // Building the station must show nothing; the main menu appears only through Start().
  for (QWidget* w : expected) {
    EXPECT_FALSE(w->isVisible());
  }
  ASSERT_TRUE(station_->Start());
  EXPECT_TRUE(station_->form1().isVisible());
  EXPECT_EQ(station_->form1().windowTitle(), QStringLiteral("Condora"));
  EXPECT_FALSE(station_->form1().ServerSocket.IsListening());
  for (QWidget* w : expected) {
    if (w != &station_->form1()) {
      EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
    }
  }
}

TEST_F(StationTest, ResultsButtonWaitsForTheFirstDeposit) {
  TForm1& menu = station_->form1();
  station_->Start();
  EXPECT_FALSE(menu.Button7->isEnabled());
  // click() does nothing on a disabled button, so form 7 has to stay closed here.
  menu.Button7->click();
  EXPECT_FALSE(station_->form7().isVisible());
  // Called directly in place of a test that deposits results. The button must react at once, with
  // no restart or new window.
  station_->testContext().enableResults();
  EXPECT_TRUE(menu.Button7->isEnabled());
  menu.Button7->click();
  EXPECT_TRUE(station_->form7().isVisible());
  station_->form7().close();
  // Closing the results window must not lock the button again.
  EXPECT_TRUE(menu.Button7->isEnabled());
}

TEST_F(StationTest, TestButtonsOpenTheirWindowsSideBySide) {
  TForm1& menu = station_->form1();
  station_->Start();
  // Button and form numbers do not match: Button1 opens form 6, Button2 form 4, Button3 form 2 and
  // Button4 form 5.
  const struct {
    QPushButton* button;
    QWidget* window;
    const char* caption;
  } cases[] = {
      {menu.Button2, &station_->form4(), "Condora - Chronoscope"},
      {menu.Button4, &station_->form5(), "Condora - VCM"},
      {menu.Button3, &station_->form2(), "Condora - Coordination"},
      {menu.Button1, &station_->form6(), "Condora - Lahy"},
  };
  for (const auto& c : cases) {
    c.button->click();
    EXPECT_TRUE(c.window->isVisible()) << c.caption;
    EXPECT_EQ(c.window->windowTitle(), QString::fromLatin1(c.caption));
  }
  for (const auto& c : cases) {
    EXPECT_TRUE(c.window->isVisible()) << c.caption;  // all open at once
  }
  EXPECT_TRUE(menu.isVisible());
}

TEST_F(StationTest, SettingsGateWantsTheExactCode) {
  TForm1& menu = station_->form1();
  auto& boxes = platform_.recorder();
  const QString refusal = QStringLiteral("Cette operation necessite un administrateur");
  // The right code comes last because form 3 stays open once shown, which would spoil the
  // visibility check of a refusal after it. Cancel is refused with the same message as a wrong
  // answer. None of the three wrong texts is exactly four digits, and the third still brings the
  // plain refusal, without the waiting line that four-digit codes get in the next test.
  const struct {
    std::optional<QString> answer;  // nullopt: Cancel
    bool opens;
  } cases[] = {
      {std::nullopt, false},
      {QStringLiteral(" 2468"), false},
      {QStringLiteral("2468 "), false},
      {QStringLiteral(""), false},
      {QStringLiteral("2468"), true},
  };
  for (const auto& c : cases) {
    // Cleared before each attempt; otherwise the wait below would end at once on the previous
    // refusal.
    boxes.messages.clear();
    boxes.scriptedAnswers.push_back(c.answer);
    menu.Button5Click();
    // The code is checked beside the UI thread; its answer comes later.
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return !boxes.messages.empty() || station_->form3().isVisible(); }, 20000));
    ASSERT_FALSE(boxes.prompts.empty());
    EXPECT_EQ(boxes.prompts.back().caption, QStringLiteral("Parametres"));
    EXPECT_EQ(boxes.prompts.back().prompt, QStringLiteral("Mot de passe?"));
    EXPECT_EQ(boxes.prompts.back().prefilled, QStringLiteral("0"));
    EXPECT_EQ(station_->form3().isVisible(), c.opens);
    EXPECT_EQ(boxes.messages, c.opens ? std::vector<QString>{} : std::vector<QString>{refusal});
  }
}

// Three wrong codes in a row are free; each further attempt then waits
// twice as long as the last, and the refusal says how long.
TEST_F(StationTest, SettingsGateSlowsDownAfterThreeWrongCodes) {
  TForm1& menu = station_->form1();
  auto& boxes = platform_.recorder();
  const QString refusal = QStringLiteral("Cette operation necessite un administrateur");
  // Makes one attempt and returns its refusal, or an empty string when form 3 opened without a
  // message. As the wait also ends when form 3 is visible, the successful attempt has to be the
  // last.
  const auto attempt = [&](const QString& code) {
    boxes.messages.clear();
    boxes.scriptedAnswers.push_back(code);
    menu.Button5Click();
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return !boxes.messages.empty() || station_->form3().isVisible(); }, 20000));
    return boxes.messages.empty() ? QString() : boxes.messages.back();
  };
  const auto waiting = [&](int seconds) {
    return refusal + QStringLiteral("\nNouvel essai possible dans %1 s.").arg(seconds);
  };
  EXPECT_EQ(attempt(QStringLiteral("1111")), refusal);
  EXPECT_EQ(attempt(QStringLiteral("1112")), refusal);
  // The third wrong code already names a wait of 2 s. Advance(1000) uses up one of them, so the
  // next attempt is told 1 s.
  EXPECT_EQ(attempt(QStringLiteral("1113")), waiting(2));
  platform_.Advance(1000);
  // Refused unchecked while the wait lasts, even the right code.
  EXPECT_EQ(attempt(QStringLiteral("2468")), waiting(1));
  EXPECT_FALSE(station_->form3().isVisible());
  platform_.Advance(1000);
  // 1114 is the fourth code to be checked and found wrong, so the wait doubles from 2 s to 4 s.
  // The attempt refused during the wait did not count as a failure; with one more doubling this
  // would be 8 s.
  EXPECT_EQ(attempt(QStringLiteral("1114")), waiting(4));
  platform_.Advance(4000);
  // Exactly 4 s have passed, so the wait is over at its boundary and the code is checked again.
  EXPECT_EQ(attempt(QStringLiteral("2468")), QString());
  EXPECT_TRUE(station_->form3().isVisible());
}

// A minimised window shown again by its menu button or by an examiner
// command comes back, not only to the front of the task bar.
TEST_F(StationTest, ShowingAMinimisedWindowRestoresIt) {
  TForm1& menu = station_->form1();
  // The handlers are called directly because the results button is disabled until results exist,
  // and a click on it would do nothing.
  const struct {
    const char* name;
    StationWindow* window;
    std::function<void()> show;
  } cases[] = {
      {"Lahy button", &station_->form6(), [&] { menu.Button1Click(); }},
      {"results button", &station_->form7(), [&] { menu.Button7Click(); }},
      {"command chronoscope", &station_->form4(),
       [&] { menu.ServerSocketClientRead("chronoscope"); }},
      {"command lahy", &station_->form6(), [&] { menu.ServerSocketClientRead("lahy"); }},
  };
  for (const auto& c : cases) {
    c.window->ShowWindow();
    // The window is first shown and then minimised, and the flag is added to the current state so
    // that the other state flags stay. Each case therefore starts from a window that is open but
    // minimised.
    c.window->setWindowState(c.window->windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(c.window->isMinimized()) << c.name;
    c.show();
    EXPECT_FALSE(c.window->isMinimized()) << c.name;
    EXPECT_TRUE(c.window->isVisible()) << c.name;
  }
}

TEST_F(StationTest, ProductLabelTurnsRedUnderThePointerAndOpensThePage) {
  TForm1& menu = station_->form1();
  station_->Start();
  // Reads the palette anew at each call, so each check sees the colour of that moment.
  const auto color = [&] { return menu.Label14->palette().color(QPalette::WindowText); };
  EXPECT_EQ(color(), QColor(0, 0, 255));
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // sendEvent delivers straight to the label and returns once it is handled, so no real pointer
  // has to move and the colour can be read on the next line.
  QApplication::sendEvent(menu.Label14, &move);
  EXPECT_EQ(color(), QColor(255, 0, 0));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(menu.Label14, &leave);
  EXPECT_EQ(color(), QColor(0, 0, 255));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // A release carries the buttons still held afterwards, hence NoButton as the state although
  // LeftButton is the one released.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(menu.Label14, &press);
  QApplication::sendEvent(menu.Label14, &release);
  ASSERT_EQ(platform_.recordingBrowser().opened.size(), 1u);
  EXPECT_EQ(platform_.recordingBrowser().opened[0], QUrl(QString::fromLatin1(kProductPage)));
}

// The settings gate's hidden way in: Ctrl+Shift+P on the main menu, and no
// other chord of P.
TEST_F(StationTest, CtrlShiftPOnTheMainMenuAsksForTheCode) {
  TForm1& menu = station_->form1();
  station_->Start();
  // Qt matches a window's shortcuts only while that window is active. Without this wait, the
  // chords that expect no prompt could pass for the wrong reason.
  QApplication::setActiveWindow(&menu);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
  auto& boxes = platform_.recorder();
  // The counts are running totals: the last chord keeps the 1 of the chord before it, which means
  // that adding Alt must not open a second prompt.
  const struct {
    Qt::KeyboardModifiers modifiers;
    std::size_t prompts;  // after this chord
  } chords[] = {
      {Qt::NoModifier, 0},
      {Qt::ControlModifier, 0},
      {Qt::ShiftModifier, 0},
      {Qt::ControlModifier | Qt::ShiftModifier, 1},
      {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 1},
  };
  for (const auto& chord : chords) {
    // An answer is queued for each chord, whether it asks or not. The unused ones stay in the
    // queue, which does no harm because they are all Cancel.
    boxes.scriptedAnswers.push_back(std::nullopt);  // Cancel, should it ask
    QTest::keyClick(&menu, Qt::Key_P, chord.modifiers);
    ASSERT_EQ(boxes.prompts.size(), chord.prompts) << int(chord.modifiers);
  }
  EXPECT_EQ(boxes.prompts.back().prompt, QStringLiteral("Mot de passe?"));
  EXPECT_FALSE(station_->form3().isVisible());
}

TEST_F(StationTest, LinkTestWithoutAConsoleShowsTheErrorBox) {
  TForm1& menu = station_->form1();
  // click() depends on the button being enabled, not on its being visible. With no console
  // connected, the handler must end in exactly one error box.
  menu.Button6->click();  // hidden, but its handler is wired
  ASSERT_EQ(platform_.recorder().errors.size(), 1u);
  EXPECT_TRUE(platform_.recorder().errors[0].contains(QStringLiteral("index")));
}

TEST_F(StationTest, DeveloperAreaIsThereButHidden) {
  TForm1& menu = station_->form1();
  station_->Start();
  EXPECT_EQ(menu.Memo1->toPlainText(), QStringLiteral("Memo1"));
  // Channels count from 1 and the label array from 0, so channel 8 is channelLabels[7].
  for (int channel = 1; channel <= 8; ++channel) {
    EXPECT_EQ(menu.Readout(channel), QStringLiteral("0"));
    EXPECT_FALSE(menu.channelLabels[std::size_t(channel - 1)]->isVisible());
  }
  EXPECT_FALSE(menu.Memo1->isVisible());
  EXPECT_FALSE(menu.Button5->isVisible());
  EXPECT_FALSE(menu.Button6->isVisible());
}

TEST_F(StationTest, LinkLogShowsEachReadAsOneBoundedLine) {
  TForm1& menu = station_->form1();
  menu.ServerSocketClientRead("voiturevcm");
  menu.ServerSocketClientRead("govoiture\r\n");
  // The line end sent with the second read appears as the visible characters \r\n, so each read
  // remains one line. The first line is the text the log starts with.
  EXPECT_EQ(menu.Memo1->toPlainText(), QStringLiteral("Memo1\nvoiturevcm\ngovoiture\\r\\n"));
  // A flood keeps the log bounded in lines and in line length.
  menu.ServerSocketClientRead(QByteArray(1 << 20, 'x'));
  const QString flood = menu.Memo1->document()->lastBlock().text();
  EXPECT_LT(flood.size(), 1100);
  EXPECT_TRUE(flood.endsWith(QStringLiteral("... (1048576 octets)")))
      << flood.right(40).toStdString();
  // 3000 reads of one line each go past the limit of 2000 lines. The newest line must still be
  // there at the end, so it is the oldest that are dropped.
  for (int i = 0; i < 3000; ++i) {
    menu.ServerSocketClientRead("govcm");
  }
  EXPECT_LE(menu.Memo1->blockCount(), 2000);
  EXPECT_EQ(menu.Memo1->document()->lastBlock().text(), QStringLiteral("govcm"));
}

// The settings window says whether the link is on, secured or plain, and
// takes the centre's key file, which the link uses from then on and the
// station keeps for its next start; a file that holds no usable key changes
// nothing.
TEST_F(StationTest, TheSettingsWindowShowsTheLinkAndTakesTheCentresKey) {
  // The fixture's own station is not started in this test, so its link is not listening.
  EXPECT_TRUE(station_->form3().linkStatus->text().contains(QStringLiteral("arrêtée")));
  StationOptions options = options_;
  options.examinerLink = true;
  // By socket convention, port 0 lets the system pick a free port, so the test cannot collide with
  // one in use.
  options.examinerPort = 0;
  // This second station shares adminCode_ with the fixture, and with it the settings file where
  // the key path is stored.
  Station station(platform_, options, adminCode_);
  ASSERT_TRUE(station.Start());
  TForm3& form3 = station.form3();
  ExaminerLink& link = station.form1().ServerSocket;
  EXPECT_TRUE(form3.linkStatus->text().contains(QStringLiteral("en clair, depuis ce poste")))
      << form3.linkStatus->text().toStdString();

  form3.LinkButtonClick();
  ASSERT_NE(form3.linkBox, nullptr);
  EXPECT_TRUE(form3.linkBox->isVisible());
  // Nothing creates this file, so the key cannot be read: the window must say why, and the link
  // must stay plain.
  form3.linkKeyFile->setText(dir_.filePath(QStringLiteral("missing.key")));
  form3.UseKeyClick();
  EXPECT_TRUE(form3.linkProblem->text().contains(QStringLiteral("introuvable")));
  EXPECT_FALSE(link.IsSecured());

  const QString keyFile = dir_.filePath(QStringLiteral("centre.key"));
  const LinkKey key = LinkKey::Generate();
  QString error;
  ASSERT_TRUE(WriteNewLinkKeyFile(keyFile, key, &error));
  form3.linkKeyFile->setText(keyFile);
  form3.UseKeyClick();
  // The success must also clear the problem text left by the failed attempt.
  EXPECT_EQ(form3.linkProblem->text(), QString());
  EXPECT_EQ(link.key(), key);
  EXPECT_TRUE(form3.linkStatus->text().contains(
      QStringLiteral("sécurisée (clé %1)").arg(key.Fingerprint())))
      << form3.linkStatus->text().toStdString();
  EXPECT_EQ(StoredLinkKeyFile(adminCode_.storePath()), keyFile);
  // The administrator code's hash is still there beside it.
  EXPECT_TRUE(adminCode_.Matches(QStringLiteral("2468")));

  // UseLinkKeyFile lets the key go here because these options allow no address beyond loopback;
  // the link becomes plain again and the stored path is removed.
  form3.NoKeyClick();
  EXPECT_FALSE(link.IsSecured());
  EXPECT_EQ(StoredLinkKeyFile(adminCode_.storePath()), QString());
}

}  // namespace
}  // namespace condora
