// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace condora {

// Answers questions about files from what the system reports for them, and opens, flushes and
// restricts them accordingly. On Unix the functions taking a path use stat, which follows links,
// so they describe what the path named at that moment. Those taking an open file work on its
// descriptor and keep to that file even if its name is moved. Elsewhere Qt's own checks or Windows
// calls stand in. No state is shared between calls.
bool IsRegularFile(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
#else
  return QFileInfo(path).isFile();
#endif
}

bool IsSpecialFile(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat status {};
  // A failed stat gives false, so a path that cannot be examined counts as not special, just like
  // a missing one.
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
#else
  const QFileInfo info(path);
  return info.exists() && !info.isFile();
#endif
}

bool OpenRegularFile(QFile& file, const QString& path) {
  // A QFile has to be closed before it takes a new name, and this also leaves it closed on each
  // early return below.
  file.close();
#ifdef Q_OS_UNIX
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat status {};
  // Checked on the descriptor, not the path: a file swapped in under the same name after the open
  // cannot change the answer.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  // The flag served only the open. The current flags are read first so that clearing this one
  // keeps the others.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  file.setFileName(path);
  // AutoCloseHandle hands the descriptor to `file`, which closes it from here on.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
#else
  if (!QFileInfo(path).isFile()) {
    return false;
  }
  file.setFileName(path);
  return file.open(QIODevice::ReadOnly);
#endif
}

bool SyncToDisk(QFileDevice& file) {
  // Must come before the sync: fsync and _commit see only what has left Qt's own buffer.
  if (!file.flush()) {
    return false;
  }
  const int fd = file.handle();
  if (fd < 0) {
    return false;
  }
#ifdef Q_OS_WIN
  return ::_commit(fd) == 0;
#else
  return ::fsync(fd) == 0;
#endif
}

void CopyOwnership(const QString& original, QFileDevice& file) {
#ifdef Q_OS_UNIX
  struct stat status {};
  if (::stat(QFile::encodeName(original).constData(), &status) != 0 || file.handle() < 0) {
    return;
  }
  // Refused for anyone but an administrator, and then nothing is lost: the
  // file is the writer's, as it would be after any other save.
  [[maybe_unused]] const int changed = ::fchown(file.handle(), status.st_uid, status.st_gid);
#else
  Q_UNUSED(original);
  Q_UNUSED(file);
#endif
}

namespace {

// Gives `path` the POSIX mode `mode`; on Windows, says only whether it is
// there (the user's profile folders are private to the user already).
bool SetOwnerOnlyMode([[maybe_unused]] const QString& path, [[maybe_unused]] unsigned mode) {
#ifdef Q_OS_UNIX
  return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
#else
  return QFileInfo::exists(path);
#endif
}

}  // namespace

// A folder needs the execute bit to be entered, hence 0700 here against 0600 for a file.
bool MakeFolderPrivate(const QString& folder) { return SetOwnerOnlyMode(folder, 0700); }

bool MakeFilePrivate(const QString& path) { return SetOwnerOnlyMode(path, 0600); }

FileAccess AccessOf([[maybe_unused]] QFileDevice& file) {
  FileAccess access;
#ifdef Q_OS_UNIX
  struct stat status {};
  if (file.handle() >= 0 && ::fstat(file.handle(), &status) == 0) {
    access.otherOwner = status.st_uid != ::geteuid();
    // Any single group or other bit is enough: 0640 leaves 0040 and gives true, 0600 leaves
    // nothing and gives false.
    access.openToOthers = (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
  }
#endif
  return access;
}

std::optional<FileIdentity> IdentityOf(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
    return std::nullopt;
  }
  return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
#elif defined(Q_OS_WIN)
  const QString native = QDir::toNativeSeparators(path);
  // Asks for no access rights, as only metadata is read, and shares everything so that other users
  // of the file are not hindered. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
  const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!read) {
    return std::nullopt;
  }
  // The high half is widened before the shift, which would overflow 32 bits: high 1 and low 5 give
  // 4294967301.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
  if (!QFileInfo::exists(path)) {
    return std::nullopt;
  }
  return FileIdentity{};
#endif
}

bool IsOpenToOthers([[maybe_unused]] const QString& path) {
#ifdef Q_OS_UNIX
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
         (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
#else
  return false;
#endif
}

}  // namespace condora
