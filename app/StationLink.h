// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <optional>

#include "app/Options.h"
#include "link/ExaminerLink.h"
#include "link/LinkKey.h"

namespace condora {

// The key file the administrator chose in the settings window, kept in the
// station's own settings file (beside the administrator code's hash); empty
// when none was chosen.
QString StoredLinkKeyFile(const QString& storePath);
bool StoreLinkKeyFile(const QString& storePath, const QString& keyFile);

// How the examiner link starts, from the options and the key file kept in
// the station's settings.
struct LinkPlan {
  std::optional<LinkKey> key;  // set: the secured link
  QString keyFile;             // where the key was read
  // One line for standard error at every start (the plain link beyond
  // loopback); empty otherwise.
  QString notice;
  // One line for standard error, and the station ends with status 2.
  QString error;
};
LinkPlan PlanExaminerLink(const StationOptions& options, const QString& storedKeyFile);

// With a key, the line for standard error (and status 2) when this build's
// TLS cannot carry the secured link; empty otherwise. Asked once the
// application object exists: Qt finds its TLS back ends among its plugins,
// which on Windows lie in the program's folder, known only from then on.
QString LinkTlsProblem(const LinkPlan& plan);

// Whether the allowed addresses reach beyond this machine.
bool AllowsBeyondLoopback(const StationOptions& options);

// The line the settings window shows: whether the link is on, secured (and
// with which key, by its fingerprint) or plain.
QString LinkStatusText(const ExaminerLink& link, const StationOptions& options);

// The administrator chose `keyFile` (empty: no key) in the settings window:
// checked, kept in the station's own settings at `storePath`, and used by
// the link for every connection from now on. Empty on success, otherwise
// why not, in French, with nothing changed.
QString UseLinkKeyFile(ExaminerLink& link, const StationOptions& options, const QString& storePath,
                       const QString& keyFile);

}  // namespace condora
