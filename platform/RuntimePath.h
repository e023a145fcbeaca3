#pragma once

#include <QString>

namespace condora {

// Finds a file named relative to the working directory. The exact name wins;
// when it is missing, each component of the path is matched without regard
// to case, so "sound/klaxon.WAV" finds "sound/Klaxon.wav" on a case-sensitive
// file system. Only a regular file (or a link to one) is found: a folder, a
// FIFO or a device is not. Returns the path found, or `relative` unchanged
// when nothing matches; open it with OpenRegularFile, which refuses what is
// no regular file by the time it is opened.
QString ResolveRuntimePath(const QString& relative);

}  // namespace condora
