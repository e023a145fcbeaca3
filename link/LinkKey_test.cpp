// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "link/LinkKey.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testsupport/Files.h"

namespace condora {
namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Follows one key through FileText and FromFileText and back, then feeds the parser altered key
// lines, each of which must give no key at all rather than a partial one.
TEST(LinkKeyTest, AKeyFileHoldsTheKeyAndNothingElseReadsAsOne) {
  const LinkKey key = LinkKey::Generate();
  EXPECT_EQ(key.secret().size(), LinkKey::kSecretBytes);
  EXPECT_NE(key, LinkKey::Generate());
  const std::optional<LinkKey> back = LinkKey::FromFileText(key.FileText());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, key);
  EXPECT_EQ(back->Fingerprint(), key.Fingerprint());
  // A fingerprint has 32 bits, so two different keys share one by chance about once in four
  // thousand million pairs.
  EXPECT_NE(LinkKey::Generate().Fingerprint(), key.Fingerprint());
  // Eight hexadecimal digits and the hyphen between the two groups: 4 + 1 + 4 = 9.
  EXPECT_EQ(key.Fingerprint().size(), 9);
  // Neither the fingerprint nor the identity sent in clear show the secret.
  EXPECT_FALSE(key.Identity().contains(key.secret().toHex().left(8)));

  // 64 digits of 'a' decode to 32 bytes of 0xAA, the exact size of a secret.
  const QByteArray hex(64, 'a');
  // A copy made on Windows, with its line ends and its blanks, is the same key.
  EXPECT_EQ(LinkKey::FromFileText("# comment\r\n\r\n  condora-link-key 1 " + hex + " \r\n"),
            LinkKey::FromFileText("condora-link-key 1 " + hex));
  // The entries around the 64-digit length give 62 digits (31 bytes) and 66 digits (33 bytes); the
  // one ending in 'g' has the right length but is not hexadecimal. The last entry holds two key
  // lines, refused even though both carry the same key.
  const QByteArray notKeys[] = {
      "",
      "# only a comment\n",
      "condora-link-key 1 " + hex.left(62),
      "condora-link-key 1 " + hex + "aa",
      "condora-link-key 1 " + hex.left(63) + "g",
      "condora-link-key 2 " + hex,
      "link-key 1 " + hex,
      "condora-link-key 1 " + hex + " extra",
      "condora-link-key 1 " + hex + "\ncondora-link-key 1 " + hex,
  };
  for (const QByteArray& text : notKeys) {
    EXPECT_FALSE(LinkKey::FromFileText(text).has_value()) << text.toStdString();
  }
}

TEST(LinkKeyFileTest, ANewKeyFileIsPrivateAndNeverReplacesOne) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("centre.key"));
  const LinkKey key = LinkKey::Generate();
  QString error;
  ASSERT_TRUE(WriteNewLinkKeyFile(path, key, &error)) << error.toStdString();
#ifdef Q_OS_UNIX
  // The owner's own bits are left out of this mask, so the check below fails only when the group
  // or others hold some right on the file.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
#endif
  KeyFileError why = KeyFileError::kNone;
  // An empty optional never equals a key, so a failed read shows up here as a mismatch and nothing
  // is dereferenced.
  EXPECT_EQ(ReadLinkKeyFile(path, &why), key);
  EXPECT_EQ(why, KeyFileError::kNone);

  // The second write uses a freshly generated key, so an overwrite would change these bytes and be
  // seen.
  const QByteArray before = ReadBytes(path);
  EXPECT_FALSE(WriteNewLinkKeyFile(path, LinkKey::Generate(), &error));
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_FALSE(WriteNewLinkKeyFile(dir.filePath(QStringLiteral("no/such/folder/k")), key, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(LinkKeyFileTest, SaysWhyAFileCannotBeUsed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString garbage = dir.filePath(QStringLiteral("garbage"));
  WriteBytes(garbage, "not a key");
  // Owner-only rights get the file past the check for other users, so that its content is what
  // decides the result.
  QFile::setPermissions(garbage, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QString huge = dir.filePath(QStringLiteral("huge"));
  // The 5000 '#' form one comment line, and a valid key line follows. The file exceeds 4 KiB (4096
  // bytes), so its size is the reason for kNotAKey, not the lack of a key.
  WriteBytes(huge, QByteArray(5000, '#') + "\n" + LinkKey::Generate().FileText());
  QFile::setPermissions(huge, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  struct Case {
    QString path;
    KeyFileError expected;
  };
  std::vector<Case> cases = {
      {dir.filePath(QStringLiteral("missing")), KeyFileError::kMissing},
      {dir.path(), KeyFileError::kUnreadable},
      {garbage, KeyFileError::kNotAKey},
      {huge, KeyFileError::kNotAKey},
  };
#ifdef Q_OS_UNIX
  const QString shared = dir.filePath(QStringLiteral("shared"));
  // The content is a valid key, which leaves the rights set next as the one reason to refuse the
  // file.
  WriteBytes(shared, LinkKey::Generate().FileText());
  QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
  cases.push_back({shared, KeyFileError::kOpenToOthers});
#endif
  for (const Case& c : cases) {
    // Reset for each case, so that a reason left by the previous one cannot satisfy the check.
    KeyFileError why = KeyFileError::kNone;
    EXPECT_FALSE(ReadLinkKeyFile(c.path, &why).has_value()) << c.path.toStdString();
    EXPECT_EQ(why, c.expected) << c.path.toStdString();
  }
}

}  // namespace
}  // namespace condora
