// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The examiner's commands over real loopback sockets, against the station's
// real main window and test windows; the tests' timers run in simulated
// time, the sockets in real time.

#include "app/ExaminerCommands.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/AdminCode.h"
#include "app/Main.h"
#include "app/Station.h"
#include "platform/SimulatedPlatform.h"
#include "platform/Timer.h"
#include "results/Unit7.h"
#include "tests/chronoscope/Chronoscope.h"
#include "tests/coordination/Voiture.h"
#include "tests/lahy/Unit6.h"
#include "tests/vcm/Unit5.h"
#include "testsupport/Pump.h"
#include "widgetkit/PictureBox.h"

namespace condora {
namespace {

using testsupport::PumpUntil;

// An examiner console: a client socket and everything it has read so far.
struct Console {
  QTcpSocket socket;
  QByteArray received;

  // Pumps until what has arrived ends with `tail`.
  bool WaitForTail(const QByteArray& tail, int limitMs = 5000) {
    return PumpUntil(
        [&] {
          received += socket.readAll();
          return received.endsWith(tail);
        },
        limitMs);
  }
};

// Sent by the test after the station's messages: once it has arrived,
// everything the station sent before it has too.
const QByteArray kMarker = "<marker>";

// The whole station on the simulated platform, its link listening on a free
// loopback port, its main window shown.
class Bench {
 public:
  Bench() : adminCode_(dir_.filePath(QStringLiteral("station.ini"))) {
    options_.settingsPath = dir_.filePath(QStringLiteral("param.ini"));
    options_.examinerAllow = {QHostAddress(QHostAddress::LocalHost)};
    station = std::make_unique<Station>(platform, options_, adminCode_);
    QString error;
    listening_ = link().Listen(0, &error, QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(listening_) << error.toStdString();
    station->Start();
  }

  ExaminerLink& link() { return station->form1().ServerSocket; }

  // A console the station has accepted.
  Console& Connect() {
    auto console = std::make_unique<Console>();
    const int before = link().ClientCount();
    console->socket.connectToHost(QHostAddress::LocalHost, link().Port());
    EXPECT_TRUE(PumpUntil([&] { return link().ClientCount() == before + 1; }))
        << "the station did not take the console";
    consoles_.push_back(std::move(console));
    return *consoles_.back();
  }

  // Writes `text` in one go and waits until the station has read it.
  void Send(Console& console, const QByteArray& text) {
    const int before = Memo().blockCount();
    console.socket.write(text);
    EXPECT_TRUE(PumpUntil([&] { return Memo().blockCount() > before; }))
        << "the station never read " << text.toStdString();
  }

  // Everything the station has sent `console` so far, which must be the
  // oldest connection; clears it. A marker sent now, after all of it, ends
  // the wait: a message that was sent arrives before it, none is missed by
  // not waiting long enough.
  QByteArray Take(Console& console) {
    link().SendToOldest(kMarker);
    EXPECT_TRUE(console.WaitForTail(kMarker)) << "the marker never arrived";
    QByteArray sent = std::exchange(console.received, QByteArray());
    sent.chop(kMarker.size());
    return sent;
  }

  QPlainTextEdit& Memo() { return *station->form1().Memo1; }
  QString LastLogLine() { return Memo().document()->lastBlock().text(); }
  // The log's lines as stored (toPlainText() would turn no-break spaces into
  // blanks).
  QStringList LogLines() {
    QStringList lines;
    for (QTextBlock block = Memo().document()->begin(); block.isValid(); block = block.next()) {
      lines << block.text();
    }
    return lines;
  }

  // The dot's corner relative to the contour picture.
  QPoint DotOffset() { return station->form6().run().dotPosition() - LahyRun::kPictureOrigin; }

  // Holds `key` for `ticks` tracking ticks of the Lahy window.
  void HoldLahyKey(int key, int ticks) {
    platform.simKeys().Press(key);
    platform.Advance(40 * ticks);
    platform.simKeys().Release(key);
  }

  // Steers the dot down, then right, into the end zone.
  void SteerIntoEndZone() {
    HoldLahyKey(vk::S, (LahyRun::kEndTop - DotOffset().y() + 2) / 3);
    HoldLahyKey(vk::M, (LahyRun::kEndLeft - DotOffset().x() + 2) / 3);
  }

  SimulatedPlatform platform;
  std::unique_ptr<Station> station;

 private:
  QTemporaryDir dir_;
  AdminCode adminCode_;
  StationOptions options_;
  bool listening_ = false;
  std::vector<std::unique_ptr<Console>> consoles_;  // closed before the station goes
};

// The stimulus of each chronoscope step, 1 to 17, as the built-in programme
// has it.
bool IsLight(int step) {
  for (int s : {1, 2, 3, 6, 8, 12, 13, 15, 17}) {
    if (s == step) {
      return true;
    }
  }
  return false;
}
QByteArray StimulusWord(int step) { return IsLight(step) ? "Voyant" : "Son"; }

// The Lahy picture as it was before the previous candidate's run.
QImage& CleanLahyPicture() {
  static QImage picture;
  return picture;
}

// Every command word, sent alone, against what it is to change. `before`
// puts the station where the change can be seen.
TEST(ExaminerCommandsTest, EveryCommandWordDoesItsOperation) {
  struct Row {
    const char* word;
    std::function<void(Bench&)> before;
    std::function<void(Bench&, Console&)> check;
  };
  const auto nothing = [](Bench&) {};
  const std::vector<Row> rows = {
      {"voiture", nothing,
       [](Bench& b, Console&) {
         TForm2& w = b.station->form2();
         EXPECT_TRUE(w.isVisible());
         // Not its kin: no run, no trial, not closed.
         EXPECT_FALSE(w.Timer1->IsActive());
         EXPECT_FALSE(w.TimerForTest->IsActive());
       }},
      {"govoiture", nothing,
       [](Bench& b, Console& c) {
         TForm2& w = b.station->form2();
         EXPECT_FALSE(w.isVisible()) << "a start does not show the window";
         EXPECT_TRUE(w.Timer1->IsActive() && w.Timer2->IsActive() && w.Timer5->IsActive());
         EXPECT_FALSE(w.TimerForTest->IsActive()) << "a scored run, not a trial";
         EXPECT_TRUE(w.Button1->isEnabled());
         b.platform.Advance(1000);
         EXPECT_TRUE(c.WaitForTail("voiture;0.00;0.00;0.00;0;0;0;"));
       }},
      {"closevoiture",
       [](Bench& b) {
         b.station->form2().ShowWindow();
         b.station->form2().StartRun();
       },
       [](Bench& b, Console&) {
         TForm2& w = b.station->form2();
         EXPECT_FALSE(w.isVisible());
         EXPECT_FALSE(w.Timer1->IsActive() || w.Timer2->IsActive() || w.Timer5->IsActive());
       }},
      {"testvoiture", nothing,
       [](Bench& b, Console&) {
         TForm2& w = b.station->form2();
         EXPECT_FALSE(w.isVisible());
         EXPECT_TRUE(w.Timer1->IsActive());
         EXPECT_TRUE(w.TimerForTest->IsActive());
         EXPECT_TRUE(w.Button1->isEnabled());
       }},
      {"soundregulate", nothing,
       [](Bench& b, Console&) { EXPECT_FALSE(b.station->form2().run().soundOn()); }},
      {"govcm", nothing,
       [](Bench& b, Console&) {
         TForm5& w = b.station->form5();
         EXPECT_FALSE(w.isVisible());
         EXPECT_TRUE(w.Timer2->IsActive()) << "the warning before photograph 1";
         EXPECT_FALSE(w.Label2->isHidden());
         EXPECT_FALSE(w.MenuTimer->IsActive());
         EXPECT_TRUE(w.Button1->isEnabled());
         b.platform.Advance(16000);
         EXPECT_FALSE(w.VCMTaken);
       }},
      {"closevcm", [](Bench& b) { b.station->form5().ShowWindow(); },
       [](Bench& b, Console&) { EXPECT_FALSE(b.station->form5().isVisible()); }},
      {"exemplevcm", nothing,
       [](Bench& b, Console&) {
         TForm5& w = b.station->form5();
         EXPECT_FALSE(w.isVisible());
         EXPECT_EQ(w.exampleKey, QStringLiteral("01010"));
         EXPECT_TRUE(w.Timer5->IsActive());
         EXPECT_FALSE(w.Button4->isHidden());
         EXPECT_TRUE(w.Button2->isHidden());
         EXPECT_FALSE(w.Timer2->IsActive()) << "not the test";
       }},
      {"closechronoscope",
       [](Bench& b) {
         b.station->form4().ShowWindow();
         b.station->form4().StartRun(1);
       },
       [](Bench& b, Console&) {
         TForm4& w = b.station->form4();
         EXPECT_FALSE(w.isVisible());
         EXPECT_FALSE(w.Timer1->IsActive() || w.Timer3->IsActive());
       }},
      {"gochronoscope1", nothing,
       [](Bench& b, Console& c) {
         TForm4& w = b.station->form4();
         EXPECT_FALSE(w.isVisible());
         EXPECT_EQ(w.run().runMode(), 1);
         EXPECT_TRUE(w.Timer1->IsActive());
         EXPECT_FALSE(w.Label7->isHidden());
         EXPECT_TRUE(w.Button1->isEnabled());
         EXPECT_TRUE(c.WaitForTail("chrononext;1/17;Voyant;"));
       }},
      {"gochronoscope2", [](Bench& b) { b.station->form4().Image7->show(); },
       [](Bench& b, Console&) {
         TForm4& w = b.station->form4();
         EXPECT_EQ(w.run().runMode(), 2);
         EXPECT_TRUE(w.Image7->isHidden());
         EXPECT_TRUE(w.Timer1->IsActive());
       }},
      {"soundtestchronoscope", nothing,
       [](Bench& b, Console&) {
         ASSERT_EQ(b.platform.CountPlays(), 1);
         EXPECT_EQ(b.platform.soundLog.back().path, QStringLiteral("sound/klaxon.WAV"));
         EXPECT_FALSE(b.station->form4().Timer1->IsActive()) << "no run";
       }},
      {"roundtestchronoscope", [](Bench& b) { b.station->form4().Image7->show(); },
       [](Bench& b, Console&) {
         TForm4& w = b.station->form4();
         EXPECT_TRUE(w.Image1->pictureShown());
         EXPECT_TRUE(w.Image7->isHidden());
         b.platform.Advance(1000);
         EXPECT_FALSE(w.Image1->pictureShown()) << "for one second";
         EXPECT_FALSE(w.Timer1->IsActive()) << "no run";
       }},
      {"golahy", nothing,
       [](Bench& b, Console&) {
         EXPECT_FALSE(b.station->form6().isVisible());
         EXPECT_TRUE(b.station->form6().run().running());
       }},
      {"closelahy", [](Bench& b) { b.station->form6().ShowWindow(); },
       [](Bench& b, Console&) {
         EXPECT_FALSE(b.station->form6().isVisible());
         EXPECT_TRUE(b.station->form6().Timer1->IsActive()) << "the tracking tick goes on";
       }},
      {"refreshlahy",
       [](Bench& b) {
         b.station->form6().ShowWindow();
         b.station->form6().Button1Click();
       },
       [](Bench& b, Console&) {
         TForm6& w = b.station->form6();
         EXPECT_TRUE(w.isVisible());
         EXPECT_TRUE(w.Button1->isEnabled()) << "its close handler ran";
         EXPECT_FALSE(w.run().running()) << "its show handler ran";
       }},
      {"chronoscope", nothing,
       [](Bench& b, Console&) {
         TForm4& w = b.station->form4();
         EXPECT_TRUE(w.isVisible());
         EXPECT_FALSE(w.Timer1->IsActive() || w.Timer2->IsActive());
       }},
      {"vcm", nothing,
       [](Bench& b, Console&) {
         TForm5& w = b.station->form5();
         EXPECT_TRUE(w.isVisible());
         EXPECT_FALSE(w.Timer2->IsActive() || w.Timer5->IsActive());
       }},
      {"lahy",
       [](Bench& b) {
         b.station->form6().Image5->show();
         b.station->form6().Button1->setEnabled(false);
       },
       [](Bench& b, Console&) {
         TForm6& w = b.station->form6();
         EXPECT_TRUE(w.isVisible());
         EXPECT_TRUE(w.Image5->isHidden());
         EXPECT_FALSE(w.run().running()) << "not golahy";
         EXPECT_FALSE(w.Button1->isEnabled()) << "not refreshlahy: nothing closed it";
       }},
      {"nouveaucandidat",
       [](Bench& b) {
         // The previous candidate: a Lahy run with its trace, the other
         // tests' scores, the results window showing verdicts and levels.
         TForm6& lahy = b.station->form6();
         lahy.ShowWindow();
         lahy.Button1Click();
         CleanLahyPicture() = lahy.canvas().picture();
         b.platform.Advance(5000);
         b.SteerIntoEndZone();
         ASSERT_GT(b.station->results().LahyTime(), 0);
         ASSERT_NE(lahy.canvas().picture(), CleanLahyPicture());
         b.station->results().DepositChronoscope(250, 2);
         b.station->results().DepositVoiture(0, 0);
         b.station->results().DepositVcm(1);
         b.station->form5().VCMTaken = true;
         b.station->form7().ShowWindow();
         b.platform.Advance(1100);
         ASSERT_NE(b.station->form7().LabelChronoscope->text(), QStringLiteral("..."));
         ASSERT_NE(b.station->form7().interpreter().VoitureLevel, 0);
       },
       [](Bench& b, Console& c) {
         const CandidateResults& r = b.station->results();
         EXPECT_EQ(r.LahyTime() + r.LahyErrors() + r.ChronoscopeMean() + r.ChronoscopeErrors() +
                       r.VoitureExits() + r.VoitureExitTime() + r.VCMErrors(),
                   0);
         EXPECT_FALSE(r.VoitureTaken());
         EXPECT_FALSE(b.station->form5().VCMTaken);
         EXPECT_EQ(b.station->form6().canvas().picture(), CleanLahyPicture());
         EXPECT_EQ(b.station->form6().Image1->picture(), CleanLahyPicture());
         const TForm7& results = b.station->form7();
         EXPECT_EQ(results.interpreter().LahyLevel + results.interpreter().VoitureLevel +
                       results.interpreter().ChronoscopeLevel + results.interpreter().VCMLevel,
                   0);
         b.platform.Advance(1100);  // the results window's next tick
         for (const QLabel* label : {results.LabelChronoscope, results.LabelVCM,
                                     results.LabelVoiture, results.LabelLahy}) {
           EXPECT_EQ(label->text(), QStringLiteral("...")) << label->objectName().toStdString();
         }
         EXPECT_TRUE(results.Label5->text().isEmpty());
         // A station with sound has nothing to say about it.
         EXPECT_FALSE(b.Take(c).contains("sansson"));
       }},
      {"etatposte",
       [](Bench& b) {
         b.station->results().DepositLahy(61, 3);
         b.station->form6().ShowWindow();
         b.station->form6().StartRun();
       },
       [](Bench& b, Console& c) {
         // Only a question: the candidate's results and run stay.
         EXPECT_EQ(b.station->results().LahyTime(), 61);
         EXPECT_TRUE(b.station->form6().run().running());
         EXPECT_EQ(b.Take(c), QByteArray()) << "a station with sound says nothing";
       }},
  };

  std::vector<QByteArray> words;
  for (const Row& row : rows) {
    words.push_back(row.word);
  }
  std::vector<QByteArray> table;
  for (const CommandWord& entry : kCommandWords) {
    table.push_back(entry.word);
  }
  ASSERT_EQ(words, table) << "one row per command word, in the table's order";

  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    Bench bench;
    Console& console = bench.Connect();
    row.before(bench);
    bench.Send(console, row.word);
    EXPECT_EQ(bench.LastLogLine(), QString::fromLatin1(row.word));
    row.check(bench, console);
  }
}

// What is not exactly one command word is logged, as received, and does
// nothing; the console gets no answer.
TEST(ExaminerCommandsTest, AnythingButAWholeWordIsLoggedAndIgnored) {
  const struct {
    QByteArray text;
    QString logged;
  } cases[] = {
      {"govoiture\r\n", QStringLiteral("govoiture\\r\\n")},
      {"VCM", QStringLiteral("VCM")},
      {" vcm", QStringLiteral(" vcm")},
      {"voiturevcm", QStringLiteral("voiturevcm")},  // two words in one read
      {QByteArray("vcm\0", 4), QStringLiteral("vcm\\0")},
      {QByteArray("vcm\0chronoscope", 15), QStringLiteral("vcm\\0chronoscope")},
      {QByteArray("\0lahy", 5), QStringLiteral("\\0lahy")},
      {"\xEF\xBB\xBFvcm", QString::fromUtf8("\u00EF\u00BB\u00BFvcm")},
      {"lahy\xA0", QString::fromUtf8("lahy\u00A0")},
      {"voiture\x92", QString::fromUtf8("voiture\u2019")},
      {"\x1B[2Jgolahy\b", QStringLiteral("\\x1B[2Jgolahy\\x08")},
      {"vc", QStringLiteral("vc")},  // a word split over two reads
      {"m", QStringLiteral("m")},
  };
  Bench bench;
  Console& console = bench.Connect();
  const int armed = bench.platform.ArmedTimerCount();
  QStringList log = {QStringLiteral("Memo1")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    bench.Send(console, c.text);
    log << c.logged;
    EXPECT_EQ(bench.LogLines(), log) << "one line per read";
    for (QWidget* window : bench.station->windowsInCreationOrder()) {
      EXPECT_EQ(window->isVisible(), window == &bench.station->form1())
          << window->windowTitle().toStdString();
    }
    EXPECT_EQ(bench.platform.ArmedTimerCount(), armed) << "nothing started";
  }
  EXPECT_EQ(bench.station->form2().run().soundOn(), true);
  EXPECT_EQ(bench.Take(console), QByteArray()) << "nothing is answered";

  // The same connection still commands: the exact words work.
  bench.Send(console, "govoiture");
  EXPECT_TRUE(bench.station->form2().Timer1->IsActive());
  bench.Send(console, "vcm");
  EXPECT_TRUE(bench.station->form5().isVisible());
}

// While one console is served, another is turned away before it can command
// anything; once the first has gone, the next one commands and hears every
// message.
TEST(ExaminerCommandsTest, ASecondConsoleCommandsOnceTheFirstHasGone) {
  Bench bench;
  Console& a = bench.Connect();
  {
    QTcpSocket b;
    b.connectToHost(QHostAddress::LocalHost, bench.link().Port());
    ASSERT_TRUE(PumpUntil([&] { return b.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(bench.link().ClientCount(), 1);
  }
  a.socket.disconnectFromHost();
  ASSERT_TRUE(PumpUntil([&] { return bench.link().ClientCount() == 0; }));
  ASSERT_FALSE(bench.link().ConsoleConnected());

  Console& b = bench.Connect();
  EXPECT_TRUE(bench.link().ConsoleConnected());
  bench.Send(b, "chronoscope");
  EXPECT_TRUE(bench.station->form4().isVisible());
  bench.Send(b, "gochronoscope1");
  EXPECT_EQ(bench.station->form4().run().runMode(), 1);
  bench.platform.Advance(10000);  // the first three stimuli
  EXPECT_EQ(bench.station->form4().run().programme().currentStep, 3);
  const QByteArray heard = bench.Take(b);
  EXPECT_TRUE(heard.startsWith("chrononext;1/17;")) << heard.toStdString();
  EXPECT_EQ(heard.count("chrononext;"), 4) << heard.toStdString();
}

// A station with no audio output tells the console that asked for a new
// candidate, at once and whenever the chronoscope window says it; a console
// that never sent that word (an older one) is never sent the notice.
TEST(ExaminerCommandsTest, NoSoundIsToldOnlyToAConsoleThatReadsIt) {
  Bench bench;
  bench.platform.SetAudioOutput(false);
  Console& older = bench.Connect();
  bench.Send(older, "chronoscope");
  bench.Send(older, "soundtestchronoscope");
  EXPECT_EQ(bench.Take(older), QByteArray());
  older.socket.disconnectFromHost();
  ASSERT_TRUE(PumpUntil([&] { return bench.link().ClientCount() == 0; }));

  Console& newer = bench.Connect();
  bench.Send(newer, "soundtestchronoscope");
  EXPECT_EQ(bench.Take(newer), QByteArray()) << "not before it has asked for a new candidate";
  bench.Send(newer, "nouveaucandidat");
  EXPECT_EQ(bench.Take(newer), QByteArray("sansson;"));
  bench.Send(newer, "soundtestchronoscope");
  bench.Send(newer, "closechronoscope");
  bench.Send(newer, "chronoscope");
  EXPECT_EQ(bench.Take(newer), QByteArray("sansson;sansson;"));

  // A console that comes back mid-session asks without a new candidate: it
  // is told, and told again when the chronoscope says it, while the
  // candidate's results stay.
  newer.socket.disconnectFromHost();
  ASSERT_TRUE(PumpUntil([&] { return bench.link().ClientCount() == 0; }));
  bench.station->results().DepositVcm(3);
  Console& back = bench.Connect();
  bench.Send(back, "etatposte");
  EXPECT_EQ(bench.Take(back), QByteArray("sansson;"));
  bench.Send(back, "soundtestchronoscope");
  EXPECT_EQ(bench.Take(back), QByteArray("sansson;"));
  EXPECT_EQ(bench.station->results().VCMErrors(), 3);
}

// The mode of the last examiner start names the statistics of every later
// run, also of one started with "Demarrer", until the other mode is asked.
TEST(ExaminerCommandsTest, ModeTwoLastsUntilModeOneIsAsked) {
  Bench bench;
  Console& console = bench.Connect();
  TForm4& w = bench.station->form4();
  bench.Send(console, "chronoscope");
  const struct {
    const char* how;
    std::function<void()> start;
    const char* named;
    const char* other;
  } runs[] = {
      {"gochronoscope2", [&] { bench.Send(console, "gochronoscope2"); }, "chronoscope2;",
       "chronoscope1;"},
      {"Demarrer after it", [&] { w.Button1->click(); }, "chronoscope2;", "chronoscope1;"},
      {"gochronoscope1", [&] { bench.Send(console, "gochronoscope1"); }, "chronoscope1;",
       "chronoscope2;"},
      {"Demarrer after it",
       [&] {
         // "Demarrer" stays disabled after a local run until the window closes.
         bench.Send(console, "closechronoscope");
         bench.Send(console, "chronoscope");
         w.Button1->click();
       },
       "chronoscope1;", "chronoscope2;"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.how);
    run.start();
    bench.platform.Advance(62000);
    ASSERT_TRUE(console.WaitForTail("finishchrono1finishchrono1"));
    const QByteArray stream = bench.Take(console);
    EXPECT_EQ(stream.count(run.named), 18) << stream.toStdString();
    EXPECT_EQ(stream.count(run.other), 0);
  }
}

// "refreshlahy" during a run abandons it: reaching the end disc afterwards
// ends nothing. Without it the same steering ends the run.
TEST(ExaminerCommandsTest, RefreshLahyAbandonsTheRun) {
  for (const bool refresh : {false, true}) {
    SCOPED_TRACE(refresh ? "refreshed" : "not refreshed");
    Bench bench;
    Console& console = bench.Connect();
    bench.Send(console, "lahy");
    bench.Send(console, "golahy");
    bench.HoldLahyKey(vk::S, 5);  // under way: time counted
    ASSERT_TRUE(bench.station->form6().run().running());
    if (refresh) {
      bench.Send(console, "refreshlahy");
    }
    bench.SteerIntoEndZone();
    bench.platform.Advance(200);
    ASSERT_TRUE(bench.station->form6().run().InEndZone());
    const QByteArray stream = bench.Take(console);
    if (refresh) {
      EXPECT_EQ(stream, QByteArray());
      EXPECT_EQ(bench.station->results().LahyTime(), 0);
      EXPECT_FALSE(bench.station->form1().Button7->isEnabled()) << "no score";
    } else {
      EXPECT_TRUE(stream.startsWith("lahy;")) << stream.toStdString();
      EXPECT_TRUE(stream.endsWith(";lahfin;")) << stream.toStdString();
      EXPECT_GT(bench.station->results().LahyTime(), 0);
      EXPECT_TRUE(bench.station->form1().Button7->isEnabled());
    }
  }
}

// The next candidate's word during a run of any test ends it unscored:
// nothing of it reaches the cleared record or the console, whatever the
// candidate still does, and the test starts afresh for the next candidate.
TEST(ExaminerCommandsTest, ANewCandidateEndsTheRunUnderWayUnscored) {
  struct Case {
    const char* name;
    std::function<void(Bench&, Console&)> start;
    std::function<void(Bench&)> carryOn;  // what would have ended the run
  };
  const Case cases[] = {
      {"chronoscope",
       [](Bench& b, Console& c) {
         b.Send(c, "chronoscope");
         b.Send(c, "gochronoscope1");
         b.platform.Advance(8000);
       },
       [](Bench& b) { b.platform.Advance(90'000); }},
      {"chronoscope between its two ends",
       [](Bench& b, Console& c) {
         b.Send(c, "chronoscope");
         b.Send(c, "gochronoscope1");
         b.platform.Advance(59'400);  // the first end is past, the second due
         ASSERT_GT(b.station->results().ChronoscopeErrors(), 0);
         b.Take(c);
       },
       [](Bench& b) { b.platform.Advance(10'000); }},
      {"coordination",
       [](Bench& b, Console& c) {
         b.Send(c, "voiture");
         b.Send(c, "govoiture");
         b.platform.Advance(10'000);
       },
       [](Bench& b) { b.platform.Advance(60'000); }},
      {"coordination trial",
       [](Bench& b, Console& c) {
         b.Send(c, "voiture");
         b.Send(c, "testvoiture");
         b.platform.Advance(10'000);
       },
       [](Bench& b) { b.platform.Advance(60'000); }},
      {"vcm",
       [](Bench& b, Console& c) {
         b.Send(c, "vcm");
         b.Send(c, "govcm");
         b.platform.Advance(3000);
       },
       [](Bench& b) {
         for (int i = 0; i < 5; ++i) {
           b.platform.Advance(20'000);
           b.station->form5().Button2->click();
         }
       }},
      {"lahy",
       [](Bench& b, Console& c) {
         b.Send(c, "lahy");
         b.Send(c, "golahy");
         b.HoldLahyKey(vk::S, 5);
         ASSERT_TRUE(b.station->form6().run().running());
       },
       [](Bench& b) { b.SteerIntoEndZone(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    Console& console = bench.Connect();
    c.start(bench, console);
    const bool scoredBefore = bench.station->form1().Button7->isEnabled();
    bench.Send(console, "nouveaucandidat");
    bench.Take(console);
    c.carryOn(bench);
    EXPECT_EQ(bench.Take(console), QByteArray());
    const CandidateResults& r = bench.station->results();
    EXPECT_EQ(r.LahyTime() + r.LahyErrors() + r.ChronoscopeMean() + r.ChronoscopeErrors() +
                  r.VoitureExits() + r.VoitureExitTime() + r.VCMErrors(),
              0);
    EXPECT_EQ(bench.station->form1().Button7->isEnabled(), scoredBefore) << "no new score";
  }
  // The next candidate's Lahy run counts its own errors only.
  Bench bench;
  Console& console = bench.Connect();
  bench.Send(console, "lahy");
  bench.Send(console, "golahy");
  bench.HoldLahyKey(vk::S, 20);
  ASSERT_GT(bench.station->form6().run().errorCount(), 0);
  bench.Send(console, "nouveaucandidat");
  bench.Send(console, "golahy");
  EXPECT_EQ(bench.station->form6().run().errorCount(), 0);
}

// A trial's end, 30 s after "testvoiture", also stops a scored run started
// in between: no "vtrfin", no score.
TEST(ExaminerCommandsTest, TrialEndStopsAScoredRunStartedDuringTheTrial) {
  for (const bool trialFirst : {false, true}) {
    SCOPED_TRACE(trialFirst ? "testvoiture, then govoiture" : "govoiture alone");
    Bench bench;
    Console& console = bench.Connect();
    TForm2& w = bench.station->form2();
    if (trialFirst) {
      bench.Send(console, "testvoiture");
      bench.platform.Advance(10000);
    }
    bench.Send(console, "govoiture");
    if (trialFirst) {
      bench.platform.Advance(20000);
      EXPECT_FALSE(w.Timer1->IsActive()) << "stopped by the trial's end";
      EXPECT_FALSE(w.Panel1->isHidden());
      bench.Take(console);
    }
    bench.platform.Advance(60000);
    const QByteArray stream = bench.Take(console);
    if (trialFirst) {
      EXPECT_EQ(stream, QByteArray()) << "nothing after the trial's end";
      EXPECT_FALSE(bench.station->form1().Button7->isEnabled());
    } else {
      EXPECT_TRUE(stream.endsWith(";vtrfin")) << stream.right(80).toStdString();
      EXPECT_TRUE(bench.station->form1().Button7->isEnabled());
    }
  }
}

// A whole run driven from the console: every light answered with P after
// 250 ms except the last, every sound answered with the wrong key. The
// console reads every message of the run, in order, byte for byte.
TEST(ExaminerCommandsTest, AWholeChronoscopeRunReachesTheConsoleInOrder) {
  Bench bench;
  Console& console = bench.Connect();
  TForm4& w = bench.station->form4();
  bench.Send(console, "chronoscope");
  bench.Send(console, "gochronoscope1");
  for (int step = 1; step <= 17; ++step) {
    ASSERT_TRUE(
        bench.platform.AdvanceUntil([&] { return w.run().programme().currentStep >= step; }, 5000));
    if (step == 17) {
      continue;  // missed
    }
    const std::int64_t pressAt = w.run().onsetMicros() + (IsLight(step) ? 250'000 : 300'000);
    bench.platform.AdvanceMicros(pressAt - bench.platform.NowMicros());
    bench.platform.simKeys().Press(vk::P);
    bench.platform.Advance(40);
    bench.platform.simKeys().Release(vk::P);
  }
  bench.platform.Advance(5000);  // both ends of the run

  // Statistics after tick k cover steps 1 to k - 1.
  const auto stats = [](int finished) {
    int lights = 0;
    int sounds = 0;
    for (int s = 1; s <= finished && s <= 16; ++s) {
      (IsLight(s) ? lights : sounds) += 1;
    }
    const int missed = finished == 17 ? 1 : 0;
    return "chronoscope1;" + QByteArray(lights > 0 ? "250.00" : "0.00") + ";0.00;" +
           QByteArray::number(sounds) + ";" + QByteArray::number(missed) + ";" +
           QByteArray::number(sounds + missed) + ";";
  };
  QByteArray expected = "chrononext;1/17;Voyant;";
  for (int tick = 1; tick <= 17; ++tick) {
    expected += "chrononext;" + QByteArray::number(tick) + "/17;" +
                (tick < 17 ? StimulusWord(tick + 1) : QByteArray("-")) + ";";
    expected += stats(tick - 1);
  }
  expected += stats(17);
  expected += "finishchrono1finishchrono1";

  ASSERT_TRUE(console.WaitForTail("finishchrono1finishchrono1"));
  EXPECT_EQ(bench.Take(console), expected);
  EXPECT_EQ(bench.station->results().ChronoscopeMean(), 250);
  EXPECT_EQ(bench.station->results().ChronoscopeErrors(), 9);
}

}  // namespace
}  // namespace condora
