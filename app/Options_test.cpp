// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "app/Options.h"

#include <gtest/gtest.h>

namespace condora {
namespace {

// Runs argument lists through ParseCommandLine and checks the defaults, the values stored, the
// refusals and their wording. Parse puts a program name in front, because the parser skips the
// first argument and would otherwise lose the first option of a case. Outside Windows, the cases
// that expect options need HOME or an absolute XDG_CONFIG_HOME in the environment; one test
// changes both variables and puts them back.
ParsedCommandLine Parse(QStringList args) {
  args.prepend(QStringLiteral("condora"));
  return ParseCommandLine(args);
}

TEST(OptionsTest, DefaultsKeepTheLinkOffOnItsPort) {
  const ParsedCommandLine parsed = Parse({});
  // Stops the test here when options is unset, as reading through an empty optional is undefined.
  ASSERT_TRUE(parsed.options);
  EXPECT_FALSE(parsed.options->examinerLink);
  EXPECT_EQ(parsed.options->examinerPort, 1233);
  EXPECT_EQ(parsed.options->settingsPath, DefaultSettingsPath());
  // The first ending is the one of POSIX systems, the second the fixed Windows path.
  EXPECT_TRUE(parsed.options->settingsPath.endsWith(QStringLiteral("condora/param.ini")) ||
              parsed.options->settingsPath == QStringLiteral("c:\\param.ini"));
  ASSERT_EQ(parsed.options->examinerAllow.size(), 2u);
  EXPECT_TRUE(parsed.options->examinerAllow[0].isLoopback());
  EXPECT_TRUE(parsed.options->timingPriority);
}

TEST(OptionsTest, ReadsEveryOption) {
  // Mixes both ways of giving a value, after '=' and as the next argument. Port 0 differs from the
  // default 1233, so finding it shows that it was stored.
  const ParsedCommandLine parsed =
      Parse({"--settings", "/tmp/p.ini", "--examiner-link", "--examiner-port=0", "--examiner-allow",
             "192.168.1.20,::1", "--no-timing-priority", "--examiner-key", "/tmp/c.key",
             "--examiner-plain"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->settingsPath, QStringLiteral("/tmp/p.ini"));
  EXPECT_TRUE(parsed.options->examinerLink);
  EXPECT_EQ(parsed.options->examinerPort, 0);
  ASSERT_EQ(parsed.options->examinerAllow.size(), 2u);
  // The default list also has two entries, so the size alone would not show that it was replaced.
  EXPECT_EQ(parsed.options->examinerAllow[0], QHostAddress(QStringLiteral("192.168.1.20")));
  EXPECT_FALSE(parsed.options->timingPriority);
  EXPECT_EQ(parsed.options->examinerKeyFile, QStringLiteral("/tmp/c.key"));
  EXPECT_TRUE(parsed.options->examinerPlain);
}

TEST(OptionsTest, BadValuesStopWithStatusTwo) {
  // Each list is one command line. 70000 is a valid number but above 65535; "console" is refused
  // because names are not looked up, though the address after it is good; and --help in the place
  // of a value is refused instead of printing the help.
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
      {"--settings", "--examiner-link"},
      {"--settings=--examiner-link"},
      {"--examiner-port", "--examiner-link"},
      {"--examiner-allow", "--help"},
      {"--no-timing-priority=1"},
      {"--examiner-key"},
      {"--examiner-key", "--examiner-link"},
      {"--examiner-plain=yes"},
  };
  for (const QStringList& args : bad) {
    const ParsedCommandLine parsed = Parse(args);
    // Prints the arguments, so that a failure tells which line of the table it came from.
    EXPECT_FALSE(parsed.options) << args.join(u' ').toStdString();
    EXPECT_EQ(parsed.exitCode, 2);
    EXPECT_TRUE(parsed.outputIsError);
    EXPECT_EQ(parsed.output.count(u'\n'), 1) << "one line";
  }
}

TEST(OptionsTest, AValueThatIsAnOptionIsNamedAsSuch) {
  const ParsedCommandLine parsed = Parse({"--settings", "--examiner-link"});
  // The option quoted at the end is the argument taken as the value, not the one that lacked it.
  EXPECT_EQ(parsed.output,
            QStringLiteral("condora : --settings attend un nom de fichier, et non l’option "
                           "« --examiner-link »\n"));
}

// Without HOME or XDG_CONFIG_HOME the station's files would land in
// "//.config": it stops with one line instead.
TEST(OptionsTest, NoConfigurationFolderStopsWithStatusTwo) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "the settings file has a fixed place on Windows";
#else
  const QByteArray home = qgetenv("HOME");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  // Kept apart from the value, because qgetenv gives an empty array for an unset variable as well
  // as for an empty one.
  const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  qunsetenv("HOME");
  qunsetenv("XDG_CONFIG_HOME");
  // Naming a settings file does not lift the need for a configuration folder.
  const ParsedCommandLine none = Parse({"--settings", "/tmp/param.ini"});
  qputenv("XDG_CONFIG_HOME", "relative/path");
  const ParsedCommandLine relative = Parse({});
  qputenv("XDG_CONFIG_HOME", "/tmp/config");
  const ParsedCommandLine absolute = Parse({});
  // The environment belongs to the whole process. It is restored before the first check, so that a
  // failed assertion cannot leave it changed for the tests that follow.
  qputenv("HOME", home);
  if (hadConfig) {
    qputenv("XDG_CONFIG_HOME", config);
  } else {
    qunsetenv("XDG_CONFIG_HOME");
  }
  for (const ParsedCommandLine* parsed : {&none, &relative}) {
    EXPECT_FALSE(parsed->options);
    EXPECT_EQ(parsed->exitCode, 2);
    EXPECT_EQ(parsed->output,
              QStringLiteral("condora : ni HOME ni XDG_CONFIG_HOME n’est défini : pas de dossier "
                             "pour les réglages et le code administrateur\n"));
  }
  ASSERT_TRUE(absolute.options);
  // HOME was still unset for this parse: an absolute XDG_CONFIG_HOME is enough.
  EXPECT_EQ(absolute.options->settingsPath, QStringLiteral("/tmp/config/condora/param.ini"));
#endif
}

TEST(OptionsTest, HelpListsTheOptions) {
  const ParsedCommandLine parsed = Parse({"--help"});
  // Help leaves options unset as a refusal does; only the status 0 and the output stream differ.
  EXPECT_FALSE(parsed.options);
  EXPECT_EQ(parsed.exitCode, 0);
  for (const char* option :
       {"--settings", "--examiner-link", "--examiner-port", "--examiner-allow", "--examiner-key",
        "--examiner-plain", "--no-timing-priority", "--set-admin-code"}) {
    EXPECT_TRUE(parsed.output.contains(QString::fromLatin1(option))) << option;
  }
}

}  // namespace
}  // namespace condora
