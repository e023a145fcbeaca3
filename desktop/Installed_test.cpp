// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The station as a desktop installs it: the install rules copy it into a
// temporary root, and it is started by its menu entry's command from a
// folder that holds none of its files.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "testsupport/Pump.h"
#include "testsupport/XSession.h"
#include "tools/artwork/Artwork.h"

namespace condora {
namespace {

using art::kIconSizes;
using testsupport::PumpUntil;
using testsupport::XSession;

struct Program {
  const char* binary;
  const char* id;
};

// The programs this build installs.
std::vector<Program> Programs() {
  std::vector<Program> programs{{"condora", "fr.condora.Station"}};
#ifdef CONDORA_HAS_CONSOLE
  programs.push_back({"condora-console", "fr.condora.Console"});
#endif
  return programs;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Outcome {
  int exitCode = -1;
  QString output;
};

Outcome RunTool(const QString& program, const QStringList& args,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess tool;
  tool.setProcessEnvironment(env);
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(program, args);
  if (!tool.waitForFinished(120000)) {
    tool.kill();
    tool.waitForFinished(2000);
    return {-1, program + QStringLiteral(" did not finish")};
  }
  return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
          QString::fromLocal8Bit(tool.readAll())};
}

// The value of `key` in a desktop entry's main group.
QString EntryValue(const QString& entryPath, const QString& key) {
  for (const QString& line : QString::fromUtf8(ReadAll(entryPath)).split(u'\n')) {
    if (line.startsWith(key + u'=')) {
      return line.mid(key.size() + 1).trimmed();
    }
  }
  return QString();
}

class InstalledTest : public ::testing::Test {
 protected:
  // One installation for every test: DESTDIR=<temporary root>, prefix /usr.
  static void SetUpTestSuite() {
    root_ = std::make_unique<QTemporaryDir>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), root_->path());
    const Outcome install = RunTool(QStringLiteral(CONDORA_CMAKE),
                                    {QStringLiteral("--install"), QStringLiteral(CONDORA_BUILD_DIR),
                                     QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                    env);
    installError_ = install.exitCode == 0 ? QString() : install.output;
  }
  static void TearDownTestSuite() { root_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(root_->isValid());
    ASSERT_TRUE(installError_.isEmpty()) << installError_.toStdString();
  }

  static QString Usr(const QString& relative) {
    return root_->filePath(QStringLiteral("usr/") + relative);
  }

  static std::unique_ptr<QTemporaryDir> root_;
  static QString installError_;
};

std::unique_ptr<QTemporaryDir> InstalledTest::root_;
QString InstalledTest::installError_;

TEST_F(InstalledTest, EveryFileGoesWhereADesktopLooksForIt) {
  QStringList expected{
      QStringLiteral("usr/share/condora/sound/Klaxon.wav"),
      QStringLiteral("usr/share/condora/img/vcm/exemple.jpg"),
      QStringLiteral("usr/share/doc/condora/copyright"),
      QStringLiteral("usr/share/doc/condora/changelog.gz"),
      QStringLiteral("usr/share/man/man1/condora.1.gz"),
  };
#ifdef CONDORA_HAS_CONSOLE
  expected << QStringLiteral("usr/share/man/man1/condora-console.1.gz");
#endif
  for (const Program& program : Programs()) {
    const QString id = QString::fromLatin1(program.id);
    expected << QStringLiteral("usr/bin/") + QString::fromLatin1(program.binary)
             << QStringLiteral("usr/share/applications/") + id + QStringLiteral(".desktop")
             << QStringLiteral("usr/share/metainfo/") + id + QStringLiteral(".metainfo.xml")
             << QStringLiteral("usr/share/icons/hicolor/scalable/apps/") + id +
                    QStringLiteral(".svg");
    for (int size : kIconSizes) {
      const QString png = QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/").arg(size) + id +
                          QStringLiteral(".png");
      expected << png;
      EXPECT_EQ(QImage(root_->filePath(png)).size(), QSize(size, size)) << png.toStdString();
    }
  }
  QStringList installed;
  const QDir root(root_->path());
  for (QDirIterator it(root_->path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    installed << root.relativeFilePath(it.next());
  }
  expected.sort();
  installed.sort();
  EXPECT_EQ(installed.join(u'\n').toStdString(), expected.join(u'\n').toStdString());

  // Nothing installed names the folders it was built from (but the programs
  // of a debug build, whose debugging information names their sources).
#ifdef NDEBUG
  constexpr bool kProgramsNameTheirSources = false;
#else
  constexpr bool kProgramsNameTheirSources = true;
#endif
  for (const QString& file : installed) {
    if (kProgramsNameTheirSources && file.startsWith(QStringLiteral("usr/bin/"))) {
      continue;
    }
    const QByteArray bytes = ReadAll(root.filePath(file));
    for (const char* folder : {CONDORA_BUILD_DIR, CONDORA_SOURCE_DIR}) {
      EXPECT_FALSE(bytes.contains(folder)) << file.toStdString() << " holds " << folder;
    }
  }
}

TEST_F(InstalledTest, MenuEntriesAndDescriptionsPassTheDesktopValidators) {
  for (const char* tool : {"desktop-file-validate", "appstreamcli"}) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        << tool << " is missing (scripts/install-deps.sh)";
  }
  // The descriptions with the entries and icons they point at, as a software
  // centre reads them.
  const Outcome tree =
      RunTool(QStringLiteral("appstreamcli"),
              {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), root_->path()});
  EXPECT_EQ(tree.exitCode, 0) << tree.output.toStdString();
  for (const Program& program : Programs()) {
    const QString id = QString::fromLatin1(program.id);
    const QString entry =
        Usr(QStringLiteral("share/applications/") + id + QStringLiteral(".desktop"));
    const Outcome desktop = RunTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.output.toStdString();
    EXPECT_TRUE(desktop.output.trimmed().isEmpty()) << desktop.output.toStdString();

    const Outcome metainfo =
        RunTool(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"),
                 Usr(QStringLiteral("share/metainfo/") + id + QStringLiteral(".metainfo.xml"))});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output.toStdString();

    // The entry starts the installed program and names the installed icon.
    EXPECT_EQ(EntryValue(entry, QStringLiteral("Exec")), QString::fromLatin1(program.binary));
    EXPECT_EQ(EntryValue(entry, QStringLiteral("Icon")), id);
  }
}

// The icons of a window (_NET_WM_ICON: width, height, then ARGB pixels, for
// each size), as xprop prints them in decimal.
std::vector<QImage> WindowIcons(const XSession& x, const QString& window) {
  const QString text =
      x.Run(QStringLiteral("xprop"),
            {QStringLiteral("-len"), QStringLiteral("100000000"), QStringLiteral("-id"), window,
             QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"),
             QStringLiteral("_NET_WM_ICON")});
  const qsizetype equals = text.indexOf(u'=');
  std::vector<QImage> icons;
  if (equals < 0) {
    return icons;
  }
  const QStringList numbers = text.mid(equals + 1).split(u',', Qt::SkipEmptyParts);
  qsizetype i = 0;
  const auto next = [&] { return i < numbers.size() ? numbers[i++].trimmed().toUInt() : 0u; };
  while (i + 2 <= numbers.size()) {
    const int width = int(next());
    const int height = int(next());
    if (width <= 0 || height <= 0 || i + qsizetype(width) * height > numbers.size()) {
      break;
    }
    QImage icon(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
      for (int column = 0; column < width; ++column) {
        icon.setPixel(column, y, next());
      }
    }
    icons.push_back(icon);
  }
  return icons;
}

// Whether two pictures of one size match, pixel by pixel, but for the
// rounding of partly transparent edges.
bool SamePixels(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qAlpha(p) - qAlpha(q)) > 2 ||
          (qAlpha(p) > 64 &&
           (std::abs(qRed(p) - qRed(q)) > 4 || std::abs(qGreen(p) - qGreen(q)) > 4 ||
            std::abs(qBlue(p) - qBlue(q)) > 4))) {
        return false;
      }
    }
  }
  return true;
}

// How many colours the screen shows: a photograph brings thousands.
int Colours(const QImage& screen) {
  QSet<QRgb> seen;
  for (int y = 0; y < screen.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = 0; x < screen.width(); ++x) {
      seen.insert(line[x]);
    }
  }
  return int(seen.size());
}

TEST_F(InstalledTest, StartedFromTheMenuElsewhereItFindsItsFilesAndShowsItsIcon) {
  if (!XSession::ToolsInstalled()) {
    GTEST_SKIP() << "needs Xvfb, xdotool, xprop and ImageMagick "
                    "(scripts/install-deps.sh)";
  }
  XSession x;
  QString error;
  ASSERT_TRUE(x.Start(&error)) << error.toStdString();

  // The menu entry's command, found on a search path that holds the
  // installed bin/; started from an empty folder.
  const QString entry = Usr(QStringLiteral("share/applications/fr.condora.Station.desktop"));
  const QString command = EntryValue(entry, QStringLiteral("Exec"));
  const QString program = QStandardPaths::findExecutable(command, {Usr(QStringLiteral("bin"))});
  ASSERT_FALSE(program.isEmpty()) << "Exec=" << command.toStdString();
  QTemporaryDir elsewhere;
  QTemporaryDir home;
  QProcess station;
  const quint16 port = x.StartStation(station, program, elsewhere.path(), home.path(), &error);
  ASSERT_NE(port, 0) << error.toStdString();
  // The station serves one console at a time. A word is written once the one
  // before has shown its effect, so the station reads it alone; after a word
  // with no effect to see, the connection ends and the next word goes on a
  // new one, which the station serves only once it has read the old one to
  // its end (a connection it turns away is closed at once and tried again).
  std::unique_ptr<QTcpSocket> console;
  const auto connectConsole = [&] {
    if (console && console->state() != QAbstractSocket::UnconnectedState) {
      console->disconnectFromHost();
      if (console->state() != QAbstractSocket::UnconnectedState) {
        console->waitForDisconnected(5000);
      }
    }
    console = std::make_unique<QTcpSocket>();
    console->connectToHost(QHostAddress::LocalHost, port);
    return console->waitForConnected(5000);
  };
  const auto send = [&](const char* word) {
    console->write(word);
    console->flush();
    ASSERT_TRUE(PumpUntil([&] { return console->bytesToWrite() == 0; }, 2000));
  };
  const auto stop = [&] {
    station.kill();
    station.waitForFinished(5000);
  };

  ASSERT_TRUE(x.WindowShown(QStringLiteral("Condora"), 10000));
  const QStringList menu = x.Windows(QStringLiteral("Condora"));
  ASSERT_EQ(menu.size(), 1);

  // Each window carries the station's icon, the very pixels it was drawn
  // with, at every size.
  const auto expectStationIcon = [&](const QString& caption) {
    const QStringList windows = x.Windows(caption);
    ASSERT_EQ(windows.size(), 1) << caption.toStdString();
    const std::vector<QImage> icons = WindowIcons(x, windows.front());
    for (int size : kIconSizes) {
      const QImage drawn =
          QImage(Usr(QStringLiteral("share/icons/hicolor/%1x%1/apps/fr.condora.Station.png")
                         .arg(size)))
              .convertToFormat(QImage::Format_ARGB32);
      const auto same = std::find_if(icons.begin(), icons.end(), [&](const QImage& icon) {
        return icon.size() == drawn.size() && SamePixels(icon, drawn);
      });
      EXPECT_NE(same, icons.end()) << caption.toStdString() << ": no icon of " << size << " pixels";
    }
  };
  expectStationIcon(QStringLiteral("Condora"));

  // The horn: looked up when the sound test plays; the VCM window opening
  // after it shows the command was handled.
  ASSERT_TRUE(connectConsole());
  send("chronoscope");
  ASSERT_TRUE(x.WindowShown(QStringLiteral("Condora - Chronoscope"), 5000));
  send("soundtestchronoscope");
  bool vcmShown = false;
  for (int attempt = 0; attempt < 20 && !vcmShown; ++attempt) {
    ASSERT_TRUE(connectConsole());
    send("vcm");
    PumpUntil(
        [&] {
          return x.WindowShown(QStringLiteral("Condora - VCM")) ||
                 console->state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    vcmShown = x.WindowShown(QStringLiteral("Condora - VCM"));
  }
  ASSERT_TRUE(vcmShown);
  expectStationIcon(QStringLiteral("Condora - Chronoscope"));
  expectStationIcon(QStringLiteral("Condora - VCM"));
  const QString said = testsupport::ErrorOutputSoFar(station);
  EXPECT_FALSE(said.contains(QStringLiteral("introuvable"))) << said.toStdString();

  // The example photograph, 3.5 s after the command: on screen, or an error
  // box.
  const int before = Colours(x.Screenshot());
  send("exemplevcm");
  QElapsedTimer clock;
  clock.start();
  bool shown = false;
  int boxes = 0;
  while (!shown && boxes == 0 && clock.elapsed() < 15000) {
    shown = Colours(x.Screenshot()) > before + 2000;
    boxes = int(x.Windows(QStringLiteral("Condora")).size()) - 1;
  }
  EXPECT_TRUE(shown) << "the example photograph did not show";
  EXPECT_EQ(boxes, 0) << "an error box opened";
  stop();
}

}  // namespace
}  // namespace condora
