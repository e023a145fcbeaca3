#include "testsupport/Files.h"
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "settings/IniText.h"
#include "settings/Windows1252.h"

namespace condora {
namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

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
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  if (c.file) {
    WriteBytes(path, *c.file);
  }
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
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  if (c.before) {
    WriteBytes(path, *c.before);
  }
  IniFile ini(path);
  for (const Write& w : c.writes) {
    ini.WriteString(QString::fromLatin1(w.section), QString::fromLatin1(w.key), w.value);
  }
  EXPECT_EQ(ReadBytes(path), c.after);
  for (const Write& w : c.writes) {
    EXPECT_EQ(ini.ReadString(QString::fromLatin1(w.section), QString::fromLatin1(w.key), {}),
              w.value);
  }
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
