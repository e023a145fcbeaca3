// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class QFile;
class QFileDevice;

namespace condora {

// Files the station reads by name (its settings, its sounds and pictures)
// must be plain files. A FIFO would block the reader until someone writes to
// it, and a device such as /dev/zero never ends; a save must never replace
// either with a plain file. Symbolic links are followed.

// Whether `path` names a regular file (after following symbolic links).
bool IsRegularFile(const QString& path);

// Whether something other than a regular file is there: a folder, a FIFO, a
// device, a socket. False when nothing is there at all.
bool IsSpecialFile(const QString& path);

// Opens `path` for reading when, at the moment it is opened, it is a regular
// file; the open itself never blocks on a FIFO. False, with `file` closed,
// when it is missing, not a regular file or not readable.
bool OpenRegularFile(QFile& file, const QString& path);

// Flushes `file` and has the system write it to the disk before returning.
bool SyncToDisk(QFileDevice& file);

// Gives `file` (open, not yet renamed into place) the owner and group of the
// file at `original`, where the system allows it: only an administrator may
// give a file away, so for anyone else this changes nothing.
void CopyOwnership(const QString& original, QFileDevice& file);

// Makes a folder and a file readable by their owner alone, whatever the
// umask: mode 0700 and 0600 on POSIX systems. On Windows the user's own
// profile folders already grant access to that user only.
bool MakeFolderPrivate(const QString& folder);
bool MakeFilePrivate(const QString& path);

// Who may use an open file, as the system keeps it: whether it belongs to
// another user than the one running the program, and whether others than
// its owner may read or write it. Both false where the system keeps no such
// modes (Windows, whose profile folders grant their user alone).
struct FileAccess {
  bool otherOwner = false;
  bool openToOthers = false;
};
FileAccess AccessOf(QFileDevice& file);

// What tells one file from another on its disk, whatever its name: a file
// renamed keeps it, a new file put under the old name has another.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of what `path` names (links followed); nothing when nothing
// is there.
std::optional<FileIdentity> IdentityOf(const QString& path);

// Whether users other than the file's owner may read or write it: group or
// other bits of its POSIX mode. Always false on Windows, where a file's
// rights come from its folder's.
bool IsOpenToOthers(const QString& path);

}  // namespace condora
