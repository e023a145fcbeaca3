// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace condora::testsupport {

// A private X server (Xvfb, on a display it picks itself) for tests that
// start a built program and look at its windows with the X tools.
class XSession {
 public:
  XSession() = default;
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  ~XSession();

  // Whether Xvfb and the tools the tests call (xdotool, xprop, ImageMagick's
  // import) are installed.
  static bool ToolsInstalled();

  // Starts the server; false (with `error` set) when it gives no display.
  bool Start(QString* error);
  const QString& display() const { return display_; }

  // The system's environment with this display, for a program to start.
  QProcessEnvironment Environment() const;

  // Runs an X tool on this display; its standard output.
  QString Run(const QString& program, const QStringList& args) const;

  // The visible windows whose title is exactly `caption`.
  QStringList Windows(const QString& caption) const;
  // Whether a window titled exactly `caption` is visible, looking once and
  // then again until `limitMs` have passed.
  bool WindowShown(const QString& caption, int limitMs = 0) const;

  // The whole screen.
  QImage Screenshot() const;

  // Starts the station `program` on this display, from `workingDirectory`,
  // with its examiner link on `port` (0: one the system picks) and its
  // settings and configuration in the folder `home`, made if need be.
  // Returns the link's port, or 0 (with `error` set). `more` goes on its
  // command line after those options; what it wrote on standard error up to
  // the port's line goes into `seen`, when given.
  quint16 StartStation(QProcess& station, const QString& program, const QString& workingDirectory,
                       const QString& home, QString* error, quint16 port = 0,
                       const QStringList& more = {}, QString* seen = nullptr) const;

 private:
  QProcess xvfb_;
  QString display_;
};

// Waits for a line of `process`'s error output that holds `marker`; the line,
// or an empty text after `limitMs`. Everything read goes into `seen`.
QString WaitForErrorLine(QProcess& process, const QString& marker, int limitMs,
                         QString* seen = nullptr);

// What `process` has written on its error output and not yet been read, up to
// this moment, without waiting for more.
QString ErrorOutputSoFar(QProcess& process);

}  // namespace condora::testsupport
