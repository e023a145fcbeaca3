// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/Parametres.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <array>
#include <memory>

#include "platform/SimulatedPlatform.h"
#include "settings/IniFile.h"
#include "settings/InputChannels.h"
#include "testsupport/Files.h"

namespace condora {
namespace {

// The channel readouts as the main window holds them: "0" each at first.
class FakeChannels : public InputChannels {
 public:
  // at() makes a wrong channel fail loudly: channel 0 turns into a huge index and throws
  // std::out_of_range instead of reading outside the array.
  QString Readout(int channel) const override { return readouts_.at(std::size_t(channel - 1)); }
  void SetReadout(int channel, const QString& millivolts) override {
    readouts_.at(std::size_t(channel - 1)) = millivolts;
  }

 private:
  std::array<QString, kChannelCount> readouts_{"0", "0", "0", "0", "0", "0", "0", "0"};
};

using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Each test gets its own fixture, hence an empty folder, a simulated clock and readouts of "0".
// form_ is declared last so that it is destroyed first, while the platform and the channels it
// refers to still exist.
class ParametresTest : public ::testing::Test {
 protected:
  // Only names the file. A test that needs one on disk writes it before the first call of Form().
  void SetUp() override { path_ = dir_.filePath(QStringLiteral("param.ini")); }

  // Creates the window on first use, because the constructor reads the file: a test can prepare
  // the file or change path_ beforehand. Later calls return the same window until form_ is reset.
  TForm3& Form() {
    if (!form_) {
      form_ = std::make_unique<TForm3>(platform_, path_, channels_);
    }
    return *form_;
  }

  QTemporaryDir dir_;
  QString path_;
  SimulatedPlatform platform_;
  FakeChannels channels_;
  std::unique_ptr<TForm3> form_;
};

// The bounds are expected as "0", not as the "0000" and "9999" the constructor first puts there,
// so this also shows that loading replaced the placeholders.
TEST_F(ParametresTest, CreationLoadsTheDefaultsWithoutAFile) {
  TForm3& form = Form();
  const std::array<const char*, 19> expected = {"192.168.0.10",
                                                "1855",
                                                "6",
                                                "1",
                                                "2",
                                                "3",
                                                "4",
                                                "5",
                                                "6",
                                                "0",
                                                "0",
                                                "0",
                                                "0",
                                                "0",
                                                "0",
                                                "0",
                                                "0",
                                                "0",
                                                "0"};
  for (int n = 1; n <= 19; ++n) {
    EXPECT_EQ(form.Edit(n)->text(), QString::fromLatin1(expected[std::size_t(n - 1)])) << n;
  }
  // Loading must not create the file; only a save does.
  EXPECT_FALSE(QFile::exists(path_));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Condora Parametres"));
  for (QWidget* hidden : {static_cast<QWidget*>(form.Label1), static_cast<QWidget*>(form.Edit1),
                          static_cast<QWidget*>(form.Label2), static_cast<QWidget*>(form.Edit2),
                          static_cast<QWidget*>(form.GroupBox1)}) {
    // isHidden() tells a widget hidden on purpose from one that is merely inside a window not
    // shown yet; isVisible() would be false for both.
    EXPECT_TRUE(hidden->isHidden());
  }
  EXPECT_EQ(form.Label12->text(), QStringLiteral("0.00"));
  EXPECT_FALSE(form.Timer1->IsActive());
  EXPECT_EQ(form.Timer1->Interval(), 250);
  EXPECT_TRUE(form.Timer2->IsActive());
  EXPECT_EQ(form.Timer2->Interval(), 500);
}

TEST_F(ParametresTest, CreationLoadsTheFileOnceOnly) {
  // The section is spelt in lower case and still found. M1 and V1 are shown as plain decimals
  // (0x0A as 10, 07 as 7), whereas the 07 of V2 and the abc of M2 stay as written.
  WriteBytes(path_, "[potar]\r\nM1=0x0A\r\nM2=abc\r\nV1=07\r\nV2=07\r\n[USB]\r\nCOMPORT=3\r\n");
  TForm3& form = Form();
  EXPECT_EQ(form.Edit3->text(), QStringLiteral("3"));
  EXPECT_EQ(form.Edit4->text(), QStringLiteral("10"));
  EXPECT_EQ(form.Edit5->text(), QStringLiteral("abc"));
  EXPECT_EQ(form.Edit6->text(), QStringLiteral("7"));
  EXPECT_EQ(form.Edit7->text(), QStringLiteral("07"));

  // A hand edit while the program runs is not seen; a save overwrites the
  // nineteen keys and keeps the rest.
  WriteBytes(path_, "[USB]\r\nCOMPORT=9\r\nvitesse=9600\r\n");
  form.ShowWindow();
  EXPECT_EQ(form.Edit3->text(), QStringLiteral("3"));
  form.Button1->click();
  // COMPORT goes from 9 back to the 3 held in the window, vitesse is kept, and a section the file
  // lacked follows at the end.
  EXPECT_TRUE(ReadBytes(path_).startsWith("[USB]\r\nCOMPORT=3\r\nvitesse=9600\r\n[Serveur]\r\n"));
}

// Walks Qt's focus chain from Edit1 until it comes round again and compares the widgets met with
// the expected order.
TEST_F(ParametresTest, TabOrderFollowsTheLayout) {
  TForm3& form = Form();
  const std::vector<QWidget*> expected = {
      form.Edit1,    form.Edit2,    form.Edit3,   form.Edit4,   form.Edit5,   form.Edit6,
      form.Edit7,    form.Edit8,    form.Edit9,   form.Button1, form.Button2, form.Button3,
      form.Button4,  form.Button5,  form.Button6, form.Button7, form.Button8, form.Button9,
      form.Button10, form.Button15, form.Edit10,  form.Edit11,  form.Edit12,  form.Edit13,
      form.Edit14,   form.Edit15,   form.Edit16,  form.Edit17,  form.Edit18,  form.Edit19};
  std::vector<QWidget*> chain;
  QWidget* w = form.Edit1;
  do {
    // The chain also runs through labels, group boxes and the window itself, which are left out of
    // the comparison.
    if (std::find(expected.begin(), expected.end(), w) != expected.end()) {
      chain.push_back(w);
    }
    w = w->nextInFocusChain();
  } while (w != form.Edit1 && chain.size() <= expected.size());
  EXPECT_EQ(chain, expected);
}

TEST_F(ParametresTest, VoltageDisplayShowsEveryChannelEvery500Ms) {
  TForm3& form = Form();
  channels_.SetReadout(3, QStringLiteral("1250"));
  platform_.Advance(499);
  // At 499 ms no tick has happened, so the design text is still there; one more millisecond
  // completes the 500 ms interval.
  EXPECT_EQ(form.Label15->text(), QStringLiteral("1:0000"));
  platform_.Advance(1);
  const std::array<QLabel*, 8> labels = {form.Label13, form.Label14, form.Label15, form.Label16,
                                         form.Label17, form.Label18, form.Label19, form.Label20};
  for (int n = 1; n <= 8; ++n) {
    // Only channel 3 was given a value. The other seven must show "0", which would catch a label
    // bound to the wrong channel.
    EXPECT_EQ(labels[std::size_t(n - 1)]->text(),
              n == 3 ? QStringLiteral("P3 : 1250") : QStringLiteral("P%1 : 0").arg(n));
  }
  // Hidden or not, the display follows.
  channels_.SetReadout(8, QStringLiteral("4095"));
  platform_.Advance(500);
  EXPECT_EQ(form.Label20->text(), QStringLiteral("P8 : 4095"));
  EXPECT_FALSE(form.isVisible());
}

// Follows one capture from click to stored bound. The channel comes from Edit4, which is "1" by
// default without a file.
TEST_F(ParametresTest, CaptureWithATickStoresTheReadout) {
  TForm3& form = Form();
  channels_.SetReadout(1, QStringLiteral("812"));
  form.Button3->click();  // "Min" of lever 1, channel field "1"
  EXPECT_FALSE(form.GroupBox1->isHidden());
  EXPECT_EQ(form.Label11->text(), QStringLiteral("MINIMUM"));
  EXPECT_TRUE(form.Timer1->IsActive());
  // The first tick falls at 250 ms, so the figure is still the initial one at 249. The second
  // tick, at 500 ms, picks up the change from 812 to 815.
  platform_.Advance(249);
  EXPECT_EQ(form.Label12->text(), QStringLiteral("0.00"));
  platform_.Advance(1);
  EXPECT_EQ(form.Label12->text(), QStringLiteral("812"));
  channels_.SetReadout(1, QStringLiteral("815"));
  platform_.Advance(250);
  EXPECT_EQ(form.Label12->text(), QStringLiteral("815"));

  form.Button15->click();
  EXPECT_EQ(form.Edit10->text(), QStringLiteral("815"));
  EXPECT_FALSE(form.Timer1->IsActive());
  EXPECT_TRUE(form.GroupBox1->isHidden());
  EXPECT_FALSE(QFile::exists(path_));  // only a save writes the bound
}

// Three captures show that the end button stores the label and never asks the channel again.
TEST_F(ParametresTest, CaptureWithoutATickStoresTheFigureOnScreen) {
  TForm3& form = Form();
  channels_.SetReadout(1, QStringLiteral("900"));
  form.Button4->click();  // "Max" of lever 1
  EXPECT_EQ(form.Label11->text(), QStringLiteral("MAXIMUM"));
  form.Button15->click();
  // No tick came between the two clicks, so the readout of 900 was never shown and the initial
  // text is stored.
  EXPECT_EQ(form.Edit11->text(), QStringLiteral("0.00"));

  form.Button3->click();
  platform_.Advance(250);
  form.Button15->click();
  EXPECT_EQ(form.Edit10->text(), QStringLiteral("900"));

  channels_.SetReadout(1, QStringLiteral("950"));
  form.Button4->click();
  form.Button15->click();
  // The readout is 950 by now, but without a tick the label still holds the 900 left by the
  // capture before.
  EXPECT_EQ(form.Edit11->text(), QStringLiteral("900"));
}

// The second button changes both source and target at once. The figure moves from channel 1's 100
// to channel 2's 200 at the next tick, and the end button fills only the second target.
TEST_F(ParametresTest, AnotherButtonDuringACaptureTakesItOver) {
  TForm3& form = Form();
  channels_.SetReadout(1, QStringLiteral("100"));
  channels_.SetReadout(2, QStringLiteral("200"));
  form.Button3->click();  // "Min" of lever 1
  platform_.Advance(250);
  EXPECT_EQ(form.Label12->text(), QStringLiteral("100"));
  form.Button6->click();  // "Max" of lever 2, channel field "2"
  EXPECT_EQ(form.Label11->text(), QStringLiteral("MAXIMUM"));
  EXPECT_FALSE(form.GroupBox1->isHidden());
  platform_.Advance(250);
  EXPECT_EQ(form.Label12->text(), QStringLiteral("200"));
  form.Button15->click();
  EXPECT_EQ(form.Edit13->text(), QStringLiteral("200"));
  // The capture that was taken over stores nothing: its bound keeps the loaded "0".
  EXPECT_EQ(form.Edit10->text(), QStringLiteral("0"));
}

// "9" and "0" are outside 1 to 8, and the other texts are not exactly one character long. Several
// of them would give 3 if read as numbers, which is why channel 3 has a readout of its own: a
// lenient reading would show 333.
TEST_F(ParametresTest, ChannelFieldThatNamesNoChannelKeepsTheSource) {
  for (const char* field : {"9", "0", "03", "", " 3", "3 ", "+3", "-3"}) {
    SCOPED_TRACE(field);
    // A new window for each text, so that no capture source is left over from the round before.
    form_.reset();
    TForm3& form = Form();
    channels_.SetReadout(2, QStringLiteral("222"));
    channels_.SetReadout(3, QStringLiteral("333"));
    form.Edit6->setText(QStringLiteral("2"));
    form.Button7->click();  // "Min" of the car 1 control, on channel 2
    platform_.Advance(250);
    form.Button15->click();
    // The rest of the round relies on channel 2 being the source, so it stops here if that capture
    // failed.
    ASSERT_EQ(form.Edit14->text(), QStringLiteral("222"));

    form.Edit7->setText(QString::fromLatin1(field));
    form.Button10->click();  // "Max" of the car 2 control
    EXPECT_EQ(form.capture().source(), 2);
    platform_.Advance(250);
    EXPECT_EQ(form.Label12->text(), QStringLiteral("222"));
    form.Button15->click();
    // The bound of the new button is filled, although the figure comes from the channel of the
    // earlier capture.
    EXPECT_EQ(form.Edit17->text(), QStringLiteral("222"));
  }
}

// A new window has no earlier source to fall back on. Every channel reads 800, so reading any of
// them would show.
TEST_F(ParametresTest, NoChannelChosenYetLeavesTheFigure) {
  TForm3& form = Form();
  for (int n = 1; n <= InputChannels::kChannelCount; ++n) {
    channels_.SetReadout(n, QStringLiteral("800"));
  }
  form.Edit4->setText(QStringLiteral("9"));
  form.Button3->click();
  // Four ticks pass and none touches the figure.
  platform_.Advance(1000);
  EXPECT_EQ(form.Label12->text(), QStringLiteral("0.00"));
  form.Button15->click();
  // The target is known even without a source, so the end button still stores the untouched
  // figure.
  EXPECT_EQ(form.Edit10->text(), QStringLiteral("0.00"));
}

TEST_F(ParametresTest, UnsavedChannelChangeIsFollowed) {
  TForm3& form = Form();
  channels_.SetReadout(1, QStringLiteral("111"));
  channels_.SetReadout(2, QStringLiteral("222"));
  // Typed but not saved: the click reads the edit box, so channel 2 is used although "1" was
  // loaded.
  form.Edit4->setText(QStringLiteral("2"));
  form.Button3->click();
  platform_.Advance(250);
  EXPECT_EQ(form.Label12->text(), QStringLiteral("222"));
}

// Closing only hides the window. The typed texts, the open capture and its timer carry on, and
// reopening shows them again.
TEST_F(ParametresTest, AnnulerKeepsTypedFieldsAndWritesNothing) {
  TForm3& form = Form();
  form.ShowWindow();
  form.Edit3->setText(QStringLiteral("4"));
  form.Edit18->setText(QStringLiteral("0,5"));
  channels_.SetReadout(1, QStringLiteral("640"));
  form.Button3->click();
  form.Button2->click();  // "Annuler", a capture still open
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(QFile::exists(path_));
  EXPECT_TRUE(form.Timer1->IsActive());
  // This tick comes while the window is closed, and it is the one that puts 640 in the figure
  // checked below.
  platform_.Advance(250);

  form.ShowWindow();
  EXPECT_EQ(form.Edit3->text(), QStringLiteral("4"));
  EXPECT_EQ(form.Edit18->text(), QStringLiteral("0,5"));
  EXPECT_TRUE(form.GroupBox1->isVisible());
  EXPECT_EQ(form.Label12->text(), QStringLiteral("640"));
}

TEST_F(ParametresTest, SauvegarderWritesTheFieldsAndCloses) {
  TForm3& form = Form();
  form.ShowWindow();
  form.Edit4->setText(QStringLiteral("7"));
  form.Edit11->setText(QStringLiteral("4095"));
  form.Button1->click();
  EXPECT_FALSE(form.isVisible());
  // Compares the whole file byte for byte: all nineteen keys, in the order of the edit boxes, with
  // CR LF line ends. M1 under [POTAR] is the lever's channel, while the section [M1] holds its
  // bounds.
  EXPECT_EQ(ReadBytes(path_), QByteArray("[Serveur]\r\nIP=192.168.0.10\r\nport=1855\r\n"
                                         "[USB]\r\nCOMPORT=6\r\n"
                                         "[POTAR]\r\nM1=7\r\nM2=2\r\nV1=3\r\nV2=4\r\n"
                                         "[BTN]\r\nP=5\r\nM=6\r\n"
                                         "[M1]\r\nMin=0\r\nMax=4095\r\n"
                                         "[M2]\r\nMin=0\r\nMax=0\r\n"
                                         "[V1]\r\nMin=0\r\nMax=0\r\n"
                                         "[V2]\r\nMin=0\r\nMax=0\r\n"
                                         "[COEFF]\r\nL=0\r\nV=0\r\n"));
  EXPECT_TRUE(platform_.recorder().errors.empty());
}

TEST_F(ParametresTest, RefusedSaveShowsTheErrorAndStaysOpen) {
  // A plain file stands where the folder should be, so nothing can be created beneath it. Loading
  // from that path still works and gives the defaults; only the save fails.
  const QString notAFolder = dir_.filePath(QStringLiteral("c"));
  WriteBytes(notAFolder, "x");
  path_ = notAFolder + QStringLiteral("/param.ini");
  TForm3& form = Form();
  form.ShowWindow();
  form.Edit3->setText(QStringLiteral("5"));
  form.Button1->click();
  EXPECT_EQ(platform_.recorder().errors,
            std::vector<QString>{QStringLiteral("Unable to write to ") +
                                 QDir::toNativeSeparators(path_)});
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Edit3->text(), QStringLiteral("5"));
}

// A pasted line break is refused before anything is written, with a message
// naming the field; the window stays open.
TEST_F(ParametresTest, PastedLineBreakIsRefused) {
  TForm3& form = Form();
  form.ShowWindow();
  // Written as it stands, this text would end the M2 line and add a second [BTN] section with P=9
  // to the file.
  form.Edit5->setText(QStringLiteral("2\r\n[BTN]\r\nP=9"));
  form.Button1->click();
  ASSERT_EQ(platform_.recorder().errors.size(), 1u);
  EXPECT_TRUE(platform_.recorder().errors[0].startsWith(
      QStringLiteral(u"Le champ \u00ab Manette 2 (Laly) \u00bb contient un retour")));
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(QFile::exists(path_));
}

// A stored value longer than an edit box can hold is not saved cut short: an
// untouched field still stands for the whole value, which the save refuses.
TEST_F(ParametresTest, ValueLongerThanTheFieldIsNotSavedCut) {
  // 40000 characters exceed the 32767 a QLineEdit holds by default, so the box shows only the
  // start of the value.
  const QByteArray before = "[COEFF]\r\nL=" + QByteArray(40000, '5') + "\r\n";
  WriteBytes(path_, before);
  TForm3& form = Form();
  form.ShowWindow();
  form.Button1->click();
  ASSERT_EQ(platform_.recorder().errors.size(), 1u);
  EXPECT_TRUE(platform_.recorder().errors[0].contains(QStringLiteral("Attenuation Lahy")));
  // The file must be unchanged to the last byte: neither the cut value nor any other key was
  // written.
  EXPECT_EQ(ReadBytes(path_), before);
  // Once the administrator types a value of their own, it is saved.
  form.Edit18->setText(QStringLiteral("0.5"));
  form.Button1->click();
  // Position 17 is Edit18. Its text no longer matches the start of the loaded value, so the typed
  // 0.5 replaces the long one.
  EXPECT_EQ(LoadStationSettings(IniFile(path_))[17], QStringLiteral("0.5"));
}

}  // namespace
}  // namespace condora
