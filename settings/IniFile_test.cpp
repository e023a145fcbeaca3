// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "settings/IniText.h"
#include "settings/Windows1252.h"
#include "testsupport/Files.h"
#include "testsupport/Unprivileged.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace condora {
namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

// The settings file's path in `dir`, holding `bytes` (none: no file).
QString SettingsFile(const QTemporaryDir& dir, const std::optional<QByteArray>& bytes) {
  QString path = dir.filePath(QStringLiteral("param.ini"));
  if (bytes) {
    WriteBytes(path, *bytes);
  }
  return path;
}

struct ReadCase {
  const char* name;
  std::optional<QByteArray> file;  // none: no file at all
  const char* section;
  const char* key;
  QString asText;  // with the default "dflt"
  int asInteger;   // with the default -99
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class IniFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniFileReadTest, ReadsTextAndInteger) {
  const ReadCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = SettingsFile(dir, c.file);
  const IniFile ini(path);
  const QString section = QString::fromLatin1(c.section);
  const QString key = QString::fromLatin1(c.key);
  EXPECT_EQ(ini.ReadString(section, key, QStringLiteral("dflt")), c.asText);
  EXPECT_EQ(ini.ReadInteger(section, key, -99), c.asInteger);
}

const QString kDefault = QStringLiteral("dflt");

INSTANTIATE_TEST_SUITE_P(
    Files, IniFileReadTest,
    ::testing::Values(
        ReadCase{"MissingFile", std::nullopt, "POTAR", "V1", kDefault, -99},
        ReadCase{"MissingSection", QByteArray("[USB]\r\nV1=4\r\n"), "POTAR", "V1", kDefault, -99},
        ReadCase{"MissingKey", QByteArray("[POTAR]\r\nV2=4\r\n"), "POTAR", "V1", kDefault, -99},
        ReadCase{"SectionInLowerCase", QByteArray("[potar]\r\nv1=4\r\n"), "POTAR", "V1", "4", 4},
        ReadCase{"LeadingZero", QByteArray("[POTAR]\r\nV1=07\r\n"), "POTAR", "V1", "07", 7},
        ReadCase{"Hex0x", QByteArray("[POTAR]\r\nM1=0x0A\r\n"), "POTAR", "M1", "0x0A", 10},
        ReadCase{"HexDollar", QByteArray("[BTN]\r\nP=$1F\r\n"), "BTN", "P", "$1F", 31},
        ReadCase{"NotAnInteger", QByteArray("[POTAR]\r\nM1=abc\r\n"), "POTAR", "M1", "abc", -99},
        ReadCase{"Negative", QByteArray("[COEFF]\r\nL=-12\r\n"), "COEFF", "L", "-12", -12},
        ReadCase{"Int32Max", QByteArray("[S]\r\nk=2147483647\r\n"), "S", "k", "2147483647",
                 2147483647},
        ReadCase{"BeyondInt32", QByteArray("[S]\r\nk=2147483648\r\n"), "S", "k", "2147483648", -99},
        ReadCase{"HexPattern", QByteArray("[S]\r\nk=0xFFFFFFFF\r\n"), "S", "k", "0xFFFFFFFF", -1},
        ReadCase{"HexBeyond32Bits", QByteArray("[S]\r\nk=$100000000\r\n"), "S", "k", "$100000000",
                 -99},
        ReadCase{"TrailingText", QByteArray("[S]\r\nk=12ab\r\n"), "S", "k", "12ab", -99},
        ReadCase{"EmptyValue", QByteArray("[S]\r\nk=\r\n"), "S", "k", "", -99},
        ReadCase{"BlanksAroundKeyAndValue", QByteArray("[ S ]\r\n\t k = 5 \t\r\n"), "S", "k", "5",
                 5},
        ReadCase{"QuotedValue", QByteArray("[S]\r\nk=\" 5 \"\r\n"), "S", "k", " 5 ", -99},
        ReadCase{"LfAndLoneCrLines", QByteArray("[A]\nk=1\r[S]\rk=2"), "S", "k", "2", 2},
        ReadCase{"KeyBeforeAnySection", QByteArray("k=1\r\n[S]\r\n"), "S", "k", kDefault, -99},
        ReadCase{"CommentIsNoKey", QByteArray("[S]\r\n;k=1\r\n"), "S", "k", kDefault, -99},
        ReadCase{"FirstOfTwoKeys", QByteArray("[S]\r\nk=1\r\nK=2\r\n"), "S", "k", "1", 1},
        ReadCase{"SectionTwice", QByteArray("[S]\r\na=1\r\n[T]\r\nk=0\r\n[s]\r\nk=3\r\n"), "S", "k",
                 "3", 3},
        ReadCase{"CodePageBytes", QByteArray("[S]\r\nk=\xE9t\xE9 \x92\x80\r\n"), "S", "k",
                 QStringLiteral(u"\u00E9t\u00E9 \u2019\u20AC"), -99},
        ReadCase{"ByteOrderMark", QByteArray("\xEF\xBB\xBF[S]\r\nk=8\r\n"), "S", "k", "8", 8}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

struct Write {
  const char* section;
  const char* key;
  QString value;
};

struct WriteCase {
  const char* name;
  std::optional<QByteArray> before;
  std::vector<Write> writes;
  QByteArray after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniFileWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniFileWriteTest, ChangesOnlyTheKeyWritten) {
  const WriteCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = SettingsFile(dir, c.before);
  IniFile ini(path);
  for (const Write& w : c.writes) {
    ini.WriteString(QString::fromLatin1(w.section), QString::fromLatin1(w.key), w.value);
  }
  EXPECT_EQ(ReadBytes(path), c.after);
  // Each key reads as its last write (names match without regard to case).
  for (std::size_t i = 0; i < c.writes.size(); ++i) {
    const Write& w = c.writes[i];
    const auto later =
        std::find_if(c.writes.begin() + std::ptrdiff_t(i) + 1, c.writes.end(), [&](const Write& o) {
          return qstricmp(o.section, w.section) == 0 && qstricmp(o.key, w.key) == 0;
        });
    if (later == c.writes.end()) {
      EXPECT_EQ(ini.ReadString(QString::fromLatin1(w.section), QString::fromLatin1(w.key), {}),
                w.value);
    }
  }
}

// The same writes made all at once, in one replacement of the file, give the
// very same bytes as one write after the other.
TEST_P(IniFileWriteTest, AllAtOnceAsOneAfterTheOther) {
  const WriteCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = SettingsFile(dir, c.before);
  std::vector<IniAssignment> writes;
  for (const Write& w : c.writes) {
    writes.push_back({QString::fromLatin1(w.section), QString::fromLatin1(w.key), w.value});
  }
  IniFile(path).Write(writes);
  EXPECT_EQ(ReadBytes(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, IniFileWriteTest,
    ::testing::Values(
        WriteCase{"NewFileHasCrLf",
                  std::nullopt,
                  {{"USB", "COMPORT", "6"}, {"POTAR", "M1", "1"}, {"POTAR", "M2", "2"}},
                  "[USB]\r\nCOMPORT=6\r\n[POTAR]\r\nM1=1\r\nM2=2\r\n"},
        WriteCase{"ExistingKeyReplacedInPlace",
                  QByteArray("; station\r\n[Serveur]\r\nPORT = 1855  \r\nIP=10.0.0.1\r\n"),
                  {{"serveur", "port", "2000"}},
                  "; station\r\n[Serveur]\r\nPORT = 2000  \r\nIP=10.0.0.1\r\n"},
        WriteCase{"QuotedValueReplacedWhole",
                  QByteArray("[S]\r\nk=\"old\"\r\n"),
                  {{"S", "k", "new"}},
                  "[S]\r\nk=new\r\n"},
        WriteCase{"MissingKeyAfterTheLastOfItsSection",
                  QByteArray("[POTAR]\nM1=1\n; levers\nM2=2\n\n; buttons\n[BTN]\nP=5\n"),
                  {{"POTAR", "V1", "3"}},
                  "[POTAR]\nM1=1\n; levers\nM2=2\nV1=3\n\n; buttons\n[BTN]\nP=5\n"},
        WriteCase{"MissingKeyInEmptySection",
                  QByteArray("[POTAR]\r\n\r\n[BTN]\r\n"),
                  {{"POTAR", "V1", "3"}},
                  "[POTAR]\r\nV1=3\r\n\r\n[BTN]\r\n"},
        WriteCase{"MissingKeyOnLastLineWithoutEnd",
                  QByteArray("[S]\r\na=1"),
                  {{"S", "b", "2"}},
                  "[S]\r\na=1\r\nb=2"},
        WriteCase{"MissingSectionAtTheEnd",
                  QByteArray("[Autre]\nx=\xE9\x92\n"),
                  {{"COEFF", "L", "0"}},
                  "[Autre]\nx=\xE9\x92\n[COEFF]\nL=0\n"},
        WriteCase{"MissingSectionAfterLastLineWithoutEnd",
                  QByteArray("[Autre]\r\nx=1"),
                  {{"COEFF", "L", "0"}},
                  "[Autre]\r\nx=1\r\n[COEFF]\r\nL=0\r\n"},
        WriteCase{"ForeignSectionsAndCommentsKept",
                  QByteArray("; Condora\r\n\r\n[Imprimante]\r\nnom=HP \x92s\r\n\r\n"
                             "[USB]\r\n  ; port du boitier\r\nCOMPORT=3\r\nvitesse=9600\r\n"
                             "[Fin]\r\n"),
                  {{"USB", "COMPORT", "7"}, {"USB", "extra", "x"}},
                  "; Condora\r\n\r\n[Imprimante]\r\nnom=HP \x92s\r\n\r\n"
                  "[USB]\r\n  ; port du boitier\r\nCOMPORT=7\r\nvitesse=9600\r\nextra=x\r\n"
                  "[Fin]\r\n"},
        WriteCase{"CodePageValue",
                  QByteArray("[S]\r\nk=0\r\n"),
                  {{"S", "k", QStringLiteral(u"d\u00E9j\u00E0 \u2019")}},
                  "[S]\r\nk=d\xE9j\xE0 \x92\r\n"},
        WriteCase{"SameKeysAgainInOtherCases",
                  QByteArray("[A]\na=1"),
                  {{"B", "x", "1"},
                   {"A", "b", "2"},
                   {"b", "X", "3"},
                   {"C", "y", "4"},
                   {"a", "B", "5"},
                   {"A", "a", "6"},
                   {"B", "z", "7"}},
                  "[A]\na=6\nb=5\n[B]\nx=3\nz=7\n[C]\ny=4\n"},
        WriteCase{"ValueWrittenAsItIs",
                  std::nullopt,
                  {{"S", "k", QStringLiteral(u"a=b;c [d]")}},
                  "[S]\r\nk=a=b;c [d]\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& p) { return std::string(p.param.name); });

// Values the file cannot hold on one line are refused before anything is
// written: a line break would add keys or sections of its own.
TEST(IniFileTest, RefusesValuesTheFileCannotHold) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  const QByteArray before("[POTAR]\r\nM1=1\r\n");
  WriteBytes(path, before);
  IniFile ini(path);
  for (const QString& value :
       {QStringLiteral("2\r\n[BTN]\r\nP=9"), QStringLiteral("2\nx=1"), QStringLiteral("2\r"),
        QStringLiteral(u"\u0100"), QStringLiteral(u"\U0001F600")}) {
    try {
      ini.WriteString(u"POTAR", u"M1", value);
      ADD_FAILURE() << "written: " << value.toStdString();
    } catch (const IniFileError& error) {
      EXPECT_EQ(error.message(),
                QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path));
    }
    EXPECT_EQ(ReadBytes(path), before);
  }
}

// A refused write throws the error naming the file and leaves it as it was.
TEST(IniFileTest, RefusedWriteNamesTheFile) {
  QTemporaryDir dir;
  const QString notAFolder = dir.filePath(QStringLiteral("fichier"));
  WriteBytes(notAFolder, "x");
  const QString path = notAFolder + QStringLiteral("/param.ini");
  IniFile ini(path);
  try {
    ini.WriteString(u"USB", u"COMPORT", u"6");
    FAIL() << "the write went through";
  } catch (const IniFileError& error) {
    EXPECT_STREQ(error.what(), qPrintable(QStringLiteral("Unable to write to ") +
                                          QDir::toNativeSeparators(path)));
  }
  EXPECT_EQ(ReadBytes(notAFolder), QByteArray("x"));
}

// An existing file that cannot be read is not replaced by one holding only
// the key written.
TEST(IniFileTest, RefusesToReplaceAFileItCannotRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("param.ini")));
  IniFile ini(path);
  EXPECT_THROW(ini.WriteString(u"USB", u"COMPORT", u"6"), IniFileError);
  EXPECT_TRUE(QFileInfo(path).isDir());
  EXPECT_EQ(ini.ReadString(u"USB", u"COMPORT", QStringLiteral("6")), QStringLiteral("6"));
}

TEST(IniFileTest, WriteKeepsThePermissionsAndLeavesNoTemporaryFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  WriteBytes(path, "[S]\r\nk=1\r\n");
  const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(path, permissions));
  IniFile ini(path);
  ini.WriteString(u"S", u"k", u"2");
#ifndef Q_OS_WIN
  // Windows keeps access rights in the folder's inherited list, not in mode
  // bits, which Qt only makes up there from the read-only flag.
  const auto ownerGroupOther = QFileDevice::Permissions(0x7077);
  EXPECT_EQ(QFile::permissions(path) & ownerGroupOther, permissions);
#endif
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("param.ini")});
}

TEST(IniFileTest, CreatesAMissingFolder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("condora/param.ini"));
  IniFile ini(path);
  ini.WriteString(u"USB", u"COMPORT", u"6");
  EXPECT_EQ(ReadBytes(path), QByteArray("[USB]\r\nCOMPORT=6\r\n"));
}

// A write stopped at any moment, as by a crash, leaves the file as it was.
TEST(IniFileTest, InterruptedWriteLeavesTheFileAsItWas) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  const QByteArray before("[POTAR]\r\nM1=1\r\nM2=2\r\n");
  WriteBytes(path, before);
  for (IniFile::WriteStage stop :
       {IniFile::WriteStage::kTemporaryCreated, IniFile::WriteStage::kHalfWritten,
        IniFile::WriteStage::kWritten}) {
    IniFile ini(path);
    ini.SetWriteProbe([stop](IniFile::WriteStage stage) {
      if (stage == stop) {
        throw std::runtime_error("power cut");
      }
    });
    EXPECT_THROW(ini.WriteString(u"POTAR", u"M1", u"12345678901234567890"), std::runtime_error);
    EXPECT_EQ(ReadBytes(path), before);
  }
}

// What a write of a key is refused with, or "" when it went through.
QString WriteRefusal(IniFile& ini) {
  try {
    ini.WriteString(u"USB", u"COMPORT", u"7");
    return QString();
  } catch (const IniFileError& error) {
    return error.message();
  }
}

bool IsRoot() {
#ifdef Q_OS_UNIX
  return ::geteuid() == 0;
#else
  return false;
#endif
}

// Things other than a regular file where the settings file should be: read
// as no file (without blocking on a FIFO), never replaced by a save. Each
// gives its path, or "" with the reason it cannot be made here.
struct SpecialFile {
  const char* name;
  std::function<QString(const QString& path, std::string* skip)> make;
};

void PrintTo(const SpecialFile& c, std::ostream* os) { *os << c.name; }

class IniFileSpecialTest : public ::testing::TestWithParam<SpecialFile> {};

TEST_P(IniFileSpecialTest, IsReadAsNoFileAndNeverReplaced) {
  QTemporaryDir dir;
  std::string skip;
  const QString path = GetParam().make(dir.filePath(QStringLiteral("param.ini")), &skip);
  if (path.isEmpty()) {
    GTEST_SKIP() << skip;
  }
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString(u"USB", u"COMPORT", QStringLiteral("6")), QStringLiteral("6"));
  EXPECT_EQ(WriteRefusal(ini),
            QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path));
  EXPECT_FALSE(QFileInfo(path).isFile());
  EXPECT_TRUE(QFileInfo(path).exists());
}

QString MakeFifo(const QString& path, std::string* skip) {
#ifdef Q_OS_UNIX
  if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0) {
    return path;
  }
  *skip = "no FIFO can be made here";
#else
  Q_UNUSED(path);
  *skip = "FIFOs are a POSIX thing";
#endif
  return QString();
}

// A node of the null device (1, 3), made only for the test.
QString MakeDeviceNode(const QString& path, std::string* skip) {
#ifdef Q_OS_UNIX
  if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    return path;
  }
  *skip = "no device node can be made here (an administrator's right, not in every container)";
#else
  Q_UNUSED(path);
  *skip = "device nodes are a POSIX thing";
#endif
  return QString();
}

QString MakeLinkToDeviceNode(const QString& path, std::string* skip) {
  const QString node = MakeDeviceNode(path + QStringLiteral(".node"), skip);
  return !node.isEmpty() && QFile::link(node, path) ? path : QString();
}

QString MakeFolder(const QString& path, std::string*) {
  QDir().mkpath(path);
  return path;
}

INSTANTIATE_TEST_SUITE_P(Kinds, IniFileSpecialTest,
                         ::testing::Values(SpecialFile{"Fifo", MakeFifo},
                                           SpecialFile{"DeviceNode", MakeDeviceNode},
                                           SpecialFile{"LinkToADeviceNode", MakeLinkToDeviceNode},
                                           SpecialFile{"Folder", MakeFolder}),
                         [](const ::testing::TestParamInfo<SpecialFile>& p) {
                           return std::string(p.param.name);
                         });

// A symbolic link to a regular file is read and written through: the link
// stays a link and the file it names gets the value.
TEST(IniFileTest, LinkToARegularFileIsFollowed) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "QFile::link makes a shortcut file on Windows, not a symbolic link";
#endif
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("real.ini"));
  const QString link = dir.filePath(QStringLiteral("param.ini"));
  WriteBytes(target, "[USB]\r\nCOMPORT=3\r\n");
  if (!QFile::link(target, link)) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  IniFile ini(link);
  EXPECT_EQ(ini.ReadString(u"USB", u"COMPORT", {}), QStringLiteral("3"));
  ini.WriteString(u"USB", u"COMPORT", u"4");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadBytes(target), QByteArray("[USB]\r\nCOMPORT=4\r\n"));
}

// A settings file holds a few hundred bytes: one over 1 MiB is not read, and
// a save refuses to replace it, saying why. One of exactly 1 MiB is read.
TEST(IniFileTest, FileOverOneMebibyteIsNeitherReadNorReplaced) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  const QByteArray head("[USB]\r\nCOMPORT=3\r\n;");
  QByteArray bytes = head + QByteArray(IniFile::kMaxSize - head.size(), 'x');
  WriteBytes(path, bytes);
  EXPECT_EQ(IniFile(path).ReadString(u"USB", u"COMPORT", {}), QStringLiteral("3"));

  bytes += 'x';
  WriteBytes(path, bytes);
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString(u"USB", u"COMPORT", QStringLiteral("6")), QStringLiteral("6"));
  EXPECT_EQ(WriteRefusal(ini), QStringLiteral(u"Le fichier %1 fait plus de 1 Mio : ce n'est pas "
                                              u"un fichier de param\u00e8tres, il n'est pas "
                                              u"remplac\u00e9.")
                                   .arg(QDir::toNativeSeparators(path)));
  EXPECT_EQ(QFileInfo(path).size(), bytes.size());
}

QByteArray Utf16(QStringView text, bool bigEndian) {
  QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (QChar c : text) {
    const char high = char(c.unicode() >> 8);
    const char low = char(c.unicode() & 0xFF);
    bytes.append(bigEndian ? high : low);
    bytes.append(bigEndian ? low : high);
  }
  return bytes;
}

// A file saved as "Unicode" by a text editor is UTF-16 with a byte order
// mark: it is read in UTF-16 and written back in UTF-16, same byte order,
// every other line kept, and it can hold what the code page cannot.
TEST(IniFileTest, Utf16FilesAreReadAndWrittenInUtf16) {
  for (const bool bigEndian : {false, true}) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("param.ini"));
    WriteBytes(path, Utf16(u"; \u00e9t\u00e9\r\n[USB]\r\nCOMPORT=3\r\n", bigEndian));
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString(u"USB", u"COMPORT", {}), QStringLiteral("3"));
    ini.Write({{QStringLiteral("USB"), QStringLiteral("COMPORT"), QStringLiteral("4")},
               {QStringLiteral("COEFF"), QStringLiteral("L"), QStringLiteral(u"\ufeff\u2603")}});
    EXPECT_EQ(
        ReadBytes(path),
        Utf16(u"; \u00e9t\u00e9\r\n[USB]\r\nCOMPORT=4\r\n[COEFF]\r\nL=\ufeff\u2603\r\n", bigEndian))
        << (bigEndian ? "big-endian" : "little-endian");
    // A U+FEFF inside the text is a character like any other.
    EXPECT_EQ(ini.ReadString(u"COEFF", u"L", {}), QStringLiteral(u"\ufeff\u2603"));
  }
}

// A UTF-16 file cut in the middle of a character would not be written back
// as it was: it is read, but not replaced.
TEST(IniFileTest, BrokenUtf16FileIsNotReplaced) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  const QByteArray before = Utf16(u"[USB]\r\nCOMPORT=3\r\n", false) + 'x';
  WriteBytes(path, before);
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString(u"USB", u"COMPORT", {}), QStringLiteral("3"));
  EXPECT_THROW(ini.WriteString(u"USB", u"COMPORT", u"4"), IniFileError);
  EXPECT_EQ(ReadBytes(path), before);
}

// Where no temporary file can be created beside it (a folder the user may
// not write to, holding a file the user may), the file is rewritten in
// place; with no file there, the save is refused.
TEST(IniFileTest, NoTemporaryFileRewritesInPlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  IniFile ini(path);
  ini.SetTemporaryRefused(true);
  EXPECT_THROW(ini.WriteString(u"USB", u"COMPORT", u"4"), IniFileError);
  EXPECT_FALSE(QFile::exists(path));

  WriteBytes(path, "[USB]\r\nCOMPORT=3333333\r\n[Autre]\r\nx=1\r\n");
  ini.WriteString(u"USB", u"COMPORT", u"4");
  EXPECT_EQ(ReadBytes(path), QByteArray("[USB]\r\nCOMPORT=4\r\n[Autre]\r\nx=1\r\n"));
}

// The same, with a folder the system really refuses.
TEST(IniFileTest, ReadOnlyFolderWithAWritableFileIsSaved) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("c"));
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/param.ini");
  WriteBytes(path, "[USB]\r\nCOMPORT=3\r\n");
  for (const QString& mine : {dir.path(), folder, path}) {
    testsupport::Unprivileged::GiveToUser(mine);
  }
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  {
    const testsupport::Unprivileged asUser;
    if (!asUser.AsUser()) {
      GTEST_SKIP() << "an administrator may write into any folder";
    }
    IniFile ini(path);
    EXPECT_NO_THROW(ini.WriteString(u"USB", u"COMPORT", u"4"));
  }
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(ReadBytes(path), QByteArray("[USB]\r\nCOMPORT=4\r\n"));
}

// A save by an administrator over another user's file leaves it theirs.
TEST(IniFileTest, SaveKeepsTheOwnerAndGroup) {
#ifdef Q_OS_UNIX
  if (!IsRoot()) {
    GTEST_SKIP() << "only an administrator may give a file to another user";
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  WriteBytes(path, "[USB]\r\nCOMPORT=3\r\n");
  const uid_t user = 65534;  // nobody
  const gid_t group = 65533;
  ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user, group), 0);
  IniFile(path).WriteString(u"USB", u"COMPORT", u"4");
  EXPECT_EQ(QFileInfo(path).ownerId(), user);
  EXPECT_EQ(QFileInfo(path).groupId(), group);
  EXPECT_EQ(ReadBytes(path), QByteArray("[USB]\r\nCOMPORT=4\r\n"));
#else
  GTEST_SKIP() << "owners are set by the system's rules here";
#endif
}

TEST(Windows1252Test, EveryByteDecodesAndEncodesBack) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) {
    all += char(b);
  }
  const QString text = DecodeWindows1252(all);
  EXPECT_EQ(text[0x80], QChar(0x20AC));
  EXPECT_EQ(text[0x92], QChar(0x2019));
  EXPECT_EQ(text[0x81], QChar(0x81));
  EXPECT_EQ(EncodeWindows1252(text), all);
  EXPECT_FALSE(EncodeWindows1252(u"\u0080"));  // a C1 control the code page replaces by the euro
}

TEST(IniTextTest, HoldsOnlyValuesThatReadBackAsThemselves) {
  for (const char16_t* held : {u"", u"0", u"192.168.0.10", u"a b", u"\"a", u"'a\"", u"=;[]"}) {
    EXPECT_TRUE(IniHoldsValue(held)) << QString::fromUtf16(held).toStdString();
  }
  for (const char16_t* notHeld : {u" a", u"a\t", u"\"a\"", u"''", u"a\nb", u"\u0100"}) {
    EXPECT_FALSE(IniHoldsValue(notHeld)) << QString::fromUtf16(notHeld).toStdString();
  }
}

}  // namespace
}  // namespace condora
