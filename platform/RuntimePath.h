#pragma once

#include <QString>

namespace condora {

// Finds a file named relative to the working directory. The exact name wins;
// when it is missing, each component of the path is matched without regard
// to case, so "sound/klaxon.WAV" finds "sound/Klaxon.wav" on a case-sensitive
// file system. Returns the path found, or `relative` unchanged when nothing
// matches.
QString ResolveRuntimePath(const QString& relative);

}  // namespace condora
