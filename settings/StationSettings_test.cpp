// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/StationSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include "settings/IniFile.h"
#include "testsupport/Files.h"
#include "testsupport/Unprivileged.h"

namespace condora {
namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

// The texts 1, 2, ... 19 (row k holds "k" followed by a tag).
StationSettingsTexts Numbered(const QString& tag) {
  StationSettingsTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each row gets a different text, so a value written under the wrong key shows up: with the
    // tag "a", row 4 holds "5a".
    texts[i] = QString::number(i + 1) + tag;
  }
  return texts;
}

// The nineteen values as stored in the file, each read as text, joined.
std::string StoredTexts(const QString& path) {
  // Reads the document directly, because LoadStationSettings would turn a tagged text under an
  // integer key, such as "2n" for the port, into that key's default.
  const IniDocument document = IniFile(path).Load();
  QStringList texts;
  for (const SettingKey& setting : kStationSettings) {
    // A missing key leaves a "?" in its place, so the later values keep their positions in the
    // joined text and a failure shows which key is gone.
    texts << document.Find(QString::fromLatin1(setting.section), QString::fromLatin1(setting.key))
                 .value_or(QStringLiteral("?"));
  }
  return texts.join(u'|').toStdString();
}

// Uses the same separator and row order as StoredTexts, so the two results can be compared
// directly.
std::string Joined(const StationSettingsTexts& texts) {
  return QStringList(texts.begin(), texts.end()).join(u'|').toStdString();
}

// The exact bytes of a first save of the defaults: CRLF line ends, no blank lines, sections in the
// order the settings table first names them. SaveReplacesTheFileOnce also grows its large file
// from it.
const QByteArray kDefaultFile(
    "[Serveur]\r\nIP=192.168.0.10\r\nport=1855\r\n"
    "[USB]\r\nCOMPORT=6\r\n"
    "[POTAR]\r\nM1=1\r\nM2=2\r\nV1=3\r\nV2=4\r\n"
    "[BTN]\r\nP=5\r\nM=6\r\n"
    "[M1]\r\nMin=0\r\nMax=0\r\n"
    "[M2]\r\nMin=0\r\nMax=0\r\n"
    "[V1]\r\nMin=0\r\nMax=0\r\n"
    "[V2]\r\nMin=0\r\nMax=0\r\n"
    "[COEFF]\r\nL=0\r\nV=0\r\n");

TEST(StationSettingsTest, NoFileGivesTheDefaults) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  const StationSettingsTexts texts = LoadStationSettings(IniFile(path));
  EXPECT_EQ(texts, (StationSettingsTexts{"192.168.0.10", "1855", "6", "1", "2", "3", "4", "5", "6",
                                         "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
  // Loading must not create the file as a side effect.
  EXPECT_FALSE(QFile::exists(path));
}

TEST(StationSettingsTest, IntegerKeysShowInDecimalTextKeysAsStored) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  // Section and key names are written here in another case than in the table, as in [serveur],
  // [potar] and max, so the test also holds the lookup to ignoring case. V1 and V2 both store 07,
  // but only V1 is an integer key.
  WriteBytes(path,
             "[serveur]\r\nport=abc\r\n[potar]\r\nM1=0x0A\r\nM2=abc\r\nV1=07\r\nV2=07\r\n"
             "[BTN]\r\nP=$1F\r\nM=03\r\n[v2]\r\nmax=4095\r\n");
  const StationSettingsTexts texts = LoadStationSettings(IniFile(path));
  // abc is no integer, so the port falls back to its default.
  EXPECT_EQ(texts[1], QStringLiteral("1855"));
  EXPECT_EQ(texts[3], QStringLiteral("10"));
  EXPECT_EQ(texts[4], QStringLiteral("abc"));
  EXPECT_EQ(texts[5], QStringLiteral("7"));
  EXPECT_EQ(texts[6], QStringLiteral("07"));
  // The $ prefix is read as hexadecimal: 1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(texts[7], QStringLiteral("31"));
  EXPECT_EQ(texts[8], QStringLiteral("03"));
  EXPECT_EQ(texts[16], QStringLiteral("4095"));
}

TEST(StationSettingsTest, FirstSaveWritesTheNineSectionsInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  IniFile file(path);
  // With no file yet, the load gives the defaults, and the save then has to create every section
  // and key.
  SaveStationSettings(file, LoadStationSettings(file));
  EXPECT_EQ(ReadBytes(path), kDefaultFile);
}

TEST(StationSettingsTest, SaveChangesOnlyTheNineteenKeys) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  // The file has LF line ends, a comment, a foreign section, a foreign key and a byte outside
  // ASCII, all of which must survive. The literal is split after \x92 because the "a" of "attente"
  // is a hexadecimal digit and would be taken into the escape.
  WriteBytes(path,
             "; Poste 3\n"
             "[Imprimante]\nnom=Salle d\x92"
             "attente\n\n"
             "[potar]\nV1 = 07\nautre=x\n\n"
             "[COEFF]\nL=0.5\n");
  IniFile file(path);
  SaveStationSettings(file, Numbered(QStringLiteral("a")));
  // V1 keeps its place and the spaces around its equals sign. Keys missing from a section that
  // exists are added after its last key, before the blank line, and missing sections follow at the
  // end in table order. The new lines take the file's LF ends.
  EXPECT_EQ(ReadBytes(path), QByteArray("; Poste 3\n"
                                        "[Imprimante]\nnom=Salle d\x92"
                                        "attente\n\n"
                                        "[potar]\nV1 = 6a\nautre=x\nM1=4a\nM2=5a\nV2=7a\n\n"
                                        "[COEFF]\nL=18a\nV=19a\n"
                                        "[Serveur]\nIP=1a\nport=2a\n"
                                        "[USB]\nCOMPORT=3a\n"
                                        "[BTN]\nP=8a\nM=9a\n"
                                        "[M1]\nMin=10a\nMax=11a\n"
                                        "[M2]\nMin=12a\nMax=13a\n"
                                        "[V1]\nMin=14a\nMax=15a\n"
                                        "[V2]\nMin=16a\nMax=17a\n"));
  // Row 4 is a text key, so its tagged value comes back unchanged; an integer key would have given
  // its default here.
  EXPECT_EQ(LoadStationSettings(file)[4], QStringLiteral("5a"));
}

// A value the file cannot hold is found before anything is written: the
// file keeps every byte, and the message names the field and the character.
TEST(StationSettingsTest, ValueTheFileCannotHoldWritesNothingAndNamesTheField) {
  struct Case {
    // Counted from 0, as in the settings table: row 4 is POTAR M2, whose label is "Manette 2
    // (Laly)".
    std::size_t row;
    QString value;
    QString message;
  };
  // One case for each kind of refusal, with two for characters: one that fits in a single UTF-16
  // unit and one that needs two. The line break case would add a [BTN] section with its own P if
  // it were written as it stands.
  const std::vector<Case> cases = {
      {4, QStringLiteral("2\r\n[BTN]\r\nP=9"),
       QStringLiteral(u"Le champ \u00ab Manette 2 (Laly) \u00bb contient un retour \u00e0 la "
                      u"ligne : le fichier de param\u00e8tres ne peut pas le garder. Rien n'a "
                      u"\u00e9t\u00e9 enregistr\u00e9.")},
      {17, QStringLiteral(u"0,5\u2603"),
       QStringLiteral(u"Le champ \u00ab Attenuation Lahy \u00bb contient le caract\u00e8re "
                      u"\u00ab \u2603 \u00bb (U+2603) : le fichier de param\u00e8tres ne peut "
                      u"pas le garder. Rien n'a \u00e9t\u00e9 enregistr\u00e9.")},
      {9, QStringLiteral(u"\U0001F600"),
       QStringLiteral(u"Le champ \u00ab Manette 1 (Laly) Min \u00bb contient le caract\u00e8re "
                      u"\u00ab \U0001F600 \u00bb (U+1F600) : le fichier de param\u00e8tres ne "
                      u"peut pas le garder. Rien n'a \u00e9t\u00e9 enregistr\u00e9.")},
      {0, QString(40000, u'1'),
       QStringLiteral(u"Le champ \u00ab IP Serveur \u00bb contient 40000 caract\u00e8res, plus "
                      u"que les 32767 qu'une valeur peut avoir : le fichier de param\u00e8tres "
                      u"ne peut pas le garder. Rien n'a \u00e9t\u00e9 enregistr\u00e9.")},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("param.ini"));
    const QByteArray before("[USB]\r\nCOMPORT=2\r\n");
    WriteBytes(path, before);
    StationSettingsTexts texts = Numbered(QString());
    // Only this row is bad. For row 17 the seventeen rows before it are valid, so unchanged bytes
    // afterwards show that no earlier value was written before the refusal.
    texts[c.row] = c.value;
    IniFile file(path);
    try {
      SaveStationSettings(file, texts);
      // ADD_FAILURE does not leave the test, so the file's bytes are still compared and the
      // remaining cases still run.
      ADD_FAILURE() << "saved row " << c.row + 1;
    } catch (const IniFileError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
    EXPECT_EQ(ReadBytes(path), before) << "row " << c.row + 1;
  }
}

// A value of the longest length the file may hold is saved whole.
TEST(StationSettingsTest, LongestValueIsSavedWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  StationSettingsTexts texts = Numbered(QString());
  // Exactly at the limit, 32767 characters, which must be accepted; the 40000 character case above
  // covers the refused side.
  texts[0] = QString(IniFile::kMaxValueLength, u'7');
  IniFile file(path);
  SaveStationSettings(file, texts);
  // Row 0 is a text key, so the value is compared as stored, with no conversion to a number.
  EXPECT_EQ(LoadStationSettings(file)[0], texts[0]);
}

// One save is one replacement of the file, however large it is: the
// nineteen keys of a file of many lines land in one write of the temporary.
TEST(StationSettingsTest, SaveReplacesTheFileOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  QByteArray big = kDefaultFile;
  // Adds 14 bytes at a time until the file reaches at least 921600 bytes. The repeated [Notes]
  // sections hold none of the station's keys, so they only add bulk.
  while (big.size() < 900 * 1024) {
    big += "[Notes]\r\nk=v\r\n";
  }
  WriteBytes(path, big);
  IniFile file(path);
  int replacements = 0;
  file.SetWriteProbe([&](IniFile::WriteStage stage) {
    // kWritten is counted as the sign of one replacement. Saving key by key would reach that stage
    // nineteen times instead of once.
    replacements += stage == IniFile::WriteStage::kWritten ? 1 : 0;
  });
  SaveStationSettings(file, Numbered(QStringLiteral("n")));
  EXPECT_EQ(replacements, 1);
  // The count alone would not show what was written, so the stored values are checked too.
  EXPECT_EQ(StoredTexts(path), Joined(Numbered(QStringLiteral("n"))));
}

// Places the system refuses to write to: the save writes nothing, and the
// message names the file, which is left as it was.
struct RefusingPlace {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores,
  // and must differ between places.
  const char* name;
  std::function<QString(const QTemporaryDir&)> prepare;  // gives the file's path, or "" to skip
};

// A file in a folder where no account may create one, where there is one.
QString SystemFolderFile() {
#ifdef Q_OS_LINUX
  // /proc is a view of the kernel's state, and even root cannot create an ordinary file there.
  return QStringLiteral("/proc/param.ini");
#else
  // An empty path makes the test skip this place on other systems.
  return QString();
#endif
}

// GoogleTest finds this by argument type when it prints a parameter; without it, failures would
// show the struct's raw bytes.
void PrintTo(const RefusingPlace& c, std::ostream* os) { *os << c.name; }

class StationSettingsRefusedTest : public ::testing::TestWithParam<RefusingPlace> {};

TEST_P(StationSettingsRefusedTest, WritesNothingAndGivesTheMessage) {
  // The order of these locals matters, since they are destroyed in reverse: asUser ends first,
  // then restore gives the folder its rights back, and only then does dir remove it.
  QTemporaryDir dir;
  // Gives the folder back its rights, whatever the test's outcome, so that it
  // can be removed.
  struct Restore {
    QString folder;
    ~Restore() {
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  } restore{dir.path()};
  // Under root, the test acts as a user in a folder of their own.
  testsupport::Unprivileged::GiveToUser(dir.path());
  const testsupport::Unprivileged asUser;
  // The place is prepared while asUser is in force, so its attempt at writing is made by the same
  // account as the save.
  const QString path = GetParam().prepare(dir);
  if (path.isEmpty()) {
    GTEST_SKIP() << "this account can write there";
  }
  // Taken before the save, because some places have no file at the path. For those, the check
  // afterwards is that none has appeared.
  const bool existed = QFile::exists(path);
  const QByteArray before = existed ? ReadBytes(path) : QByteArray();
  IniFile file(path);
  try {
    SaveStationSettings(file, Numbered(QString()));
    FAIL() << "the save went through";
  } catch (const IniFileError& error) {
    // The message shows the path with the platform's own separators, so the expected text is
    // converted too.
    EXPECT_EQ(error.message(),
              QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path));
  }
  EXPECT_EQ(QFile::exists(path), existed);
  if (existed) {
    EXPECT_EQ(ReadBytes(path), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, StationSettingsRefusedTest,
    ::testing::Values(RefusingPlace{"ReadOnlyFileInReadOnlyFolder",
                                    [](const QTemporaryDir& dir) {
                                      QString path = dir.filePath(QStringLiteral("param.ini"));
                                      // The file must be written before the rights are taken away,
                                      // or the preparation itself would be refused.
                                      WriteBytes(path, "[USB]\r\nCOMPORT=2\r\n");
                                      QFile::setPermissions(path, QFile::ReadOwner);
                                      // On Linux, creating or replacing a file depends on the
                                      // rights of its folder, so a read-only file alone would not
                                      // stop a save that replaces it.
                                      QFile::setPermissions(dir.path(),
                                                            QFile::ReadOwner | QFile::ExeOwner);
                                      // An administrator account may write into any folder.
                                      QFile probe(dir.filePath(QStringLiteral("probe")));
                                      // If this account can create a file here in spite of the
                                      // rights, the place refuses nothing. The probe is removed
                                      // and the empty path skips the test.
                                      if (probe.open(QIODevice::WriteOnly)) {
                                        probe.remove();
                                        return QString();
                                      }
                                      return path;
                                    }},
                      RefusingPlace{"FolderThatIsAFile",
                                    [](const QTemporaryDir& dir) {
                                      // Here "c" is a plain file, so "c/param.ini" cannot exist or
                                      // be created whatever the account's rights, and this place
                                      // needs no probe.
                                      const QString file = dir.filePath(QStringLiteral("c"));
                                      WriteBytes(file, "x");
                                      return file + QStringLiteral("/param.ini");
                                    }},
                      RefusingPlace{"SystemFolder",
                                    [](const QTemporaryDir&) { return SystemFolderFile(); }}),
    [](const ::testing::TestParamInfo<RefusingPlace>& p) { return std::string(p.param.name); });

// A save stopped at any moment, as by a crash or a power cut, leaves the
// file with all its old values, and no other file behind.
TEST(StationSettingsTest, InterruptedSaveLeavesTheOldFile) {
  const StationSettingsTexts before = Numbered(QStringLiteral("old"));
  const StationSettingsTexts after = Numbered(QStringLiteral("new"));
  // The stages cover a temporary just created, half written and fully written. Even at the last
  // one the settings file must still hold its old values.
  for (IniFile::WriteStage stopStage :
       {IniFile::WriteStage::kTemporaryCreated, IniFile::WriteStage::kHalfWritten,
        IniFile::WriteStage::kWritten}) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("param.ini"));
    IniFile file(path);
    // This save runs before the probe is set, so it completes and leaves the whole old file that
    // the stopped save must not disturb.
    SaveStationSettings(file, before);
    file.SetWriteProbe([&](IniFile::WriteStage stage) {
      if (stage == stopStage) {
        // The exception leaves from inside the write and is not a refused value, so
        // SaveStationSettings lets it through as it is.
        throw std::runtime_error("power cut");
      }
    });
    EXPECT_THROW(SaveStationSettings(file, after), std::runtime_error);
    // The tags differ in all nineteen rows, so a single new value in the file would make this
    // fail.
    EXPECT_EQ(StoredTexts(path), Joined(before));
    // Hidden files are listed as well, so a leftover temporary whose name starts with a dot would
    // be seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("param.ini")});
  }
}

}  // namespace
}  // namespace condora
