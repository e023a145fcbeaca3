#include "app/Options.h"

#include <gtest/gtest.h>

namespace condora {
namespace {

ParsedCommandLine Parse(QStringList args) {
  args.prepend(QStringLiteral("condora"));
  return ParseCommandLine(args);
}

TEST(OptionsTest, DefaultsKeepTheLinkOffOnItsPort) {
  const ParsedCommandLine parsed = Parse({});
  ASSERT_TRUE(parsed.options);
  EXPECT_FALSE(parsed.options->examinerLink);
  EXPECT_EQ(parsed.options->examinerPort, 1233);
  EXPECT_EQ(parsed.options->settingsPath, DefaultSettingsPath());
  EXPECT_TRUE(parsed.options->settingsPath.endsWith(QStringLiteral("condora/param.ini")) ||
              parsed.options->settingsPath == QStringLiteral("c:\\param.ini"));
  ASSERT_EQ(parsed.options->examinerAllow.size(), 2u);
  EXPECT_TRUE(parsed.options->examinerAllow[0].isLoopback());
}

TEST(OptionsTest, ReadsEveryOption) {
  const ParsedCommandLine parsed =
      Parse({"--settings", "/tmp/p.ini", "--examiner-link", "--examiner-port=0", "--examiner-allow",
             "192.168.1.20,::1"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->settingsPath, QStringLiteral("/tmp/p.ini"));
  EXPECT_TRUE(parsed.options->examinerLink);
  EXPECT_EQ(parsed.options->examinerPort, 0);
  ASSERT_EQ(parsed.options->examinerAllow.size(), 2u);
  EXPECT_EQ(parsed.options->examinerAllow[0], QHostAddress(QStringLiteral("192.168.1.20")));
}

TEST(OptionsTest, BadValuesStopWithStatusTwo) {
  const QStringList bad[] = {
      {"--examiner-port", "abc"},
      {"--examiner-port", "70000"},
      {"--examiner-port", "-1"},
      {"--examiner-port"},
      {"--examiner-allow", "10.0.0.300"},
      {"--examiner-allow", "console,127.0.0.1"},
      {"--settings"},
      {"--bogus"},
      {"--examiner-link=yes"},
  };
  for (const QStringList& args : bad) {
    const ParsedCommandLine parsed = Parse(args);
    EXPECT_FALSE(parsed.options) << args.join(u' ').toStdString();
    EXPECT_EQ(parsed.exitCode, 2);
    EXPECT_TRUE(parsed.outputIsError);
    EXPECT_EQ(parsed.output.count(u'\n'), 1) << "one line";
  }
}

TEST(OptionsTest, HelpListsTheOptions) {
  const ParsedCommandLine parsed = Parse({"--help"});
  EXPECT_FALSE(parsed.options);
  EXPECT_EQ(parsed.exitCode, 0);
  for (const char* option : {"--settings", "--examiner-link", "--examiner-port", "--examiner-allow",
                             "--set-admin-code"}) {
    EXPECT_TRUE(parsed.output.contains(QString::fromLatin1(option))) << option;
  }
}

}  // namespace
}  // namespace condora
