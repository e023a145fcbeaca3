// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>
#include <QStringList>

namespace condora {

// Finds a file the station reads at run time, named relative to a folder
// ("sound/klaxon.WAV"). The folders are searched in order: the working
// directory first, then the installed data folder. In each, the exact name
// wins; when it is missing, each component of the path is matched without
// regard to case, so "sound/klaxon.WAV" finds "sound/Klaxon.wav" on a
// case-sensitive file system. Only a regular file (or a link to one) is
// found: a folder, a FIFO or a device is not. Returns the path found
// (relative when found in the working directory, absolute otherwise), or
// `relative` unchanged when nothing matches; open it with OpenRegularFile,
// which refuses what is no regular file by the time it is opened.
QString ResolveRuntimePath(const QString& relative);

// The same search in the given folders, in order; an empty folder stands for
// the working directory.
QString ResolveRuntimePath(const QString& relative, const QStringList& folders);

// The folder an installed station keeps its run-time files in, found from the
// program's own location, so that a moved installation still finds them.
// Empty before the application object exists.
QString InstalledDataFolder();

}  // namespace condora
