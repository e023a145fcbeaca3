// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/NotesLoader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <memory>
#include <set>
#include <utility>

#include "console/Records.h"

namespace condora::console {

namespace {

// The workers still running, known on the thread that starts them: the
// program waits for them as it quits, so that none is cut off holding a
// connection to the records; at most this long, in all.
constexpr int kQuitWaitMs = 2000;
std::set<QThread*>& Running() {
  static std::set<QThread*> running;
  return running;
}

void WaitAtQuit() {
  static bool connected = false;
  if (connected || QCoreApplication::instance() == nullptr) {
    return;
  }
  connected = true;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
    // Bounded: a read blocked on a server that hangs never ends. Such a
    // thread is left running, never deleted, and the process ends with it.
    const QDeadlineTimer deadline(kQuitWaitMs);
    for (QThread* thread : Running()) {
      thread->wait(deadline);
    }
  });
}

}  // namespace

void LoadNotes(const DatabaseTarget& target, qint64 sessionId, QObject* receiver,
               std::function<void(std::array<TestNotes, 4>)> done,
               std::function<void(QString)> failed) {
  QPointer<QObject> to(receiver);
  QThread* thread =
      QThread::create([target, sessionId, to, done = std::move(done), failed = std::move(failed)] {
        QString error;
        std::optional<std::array<TestNotes, 4>> notes;
        {
          // Opened, used and closed on this thread, as a connection must be.
          std::unique_ptr<Records> records = Records::Open(target, &error);
          if (records) {
            notes = NotesOfSession(*records, sessionId);
          }
        }
        if (!to) {
          return;
        }
        QMetaObject::invokeMethod(
            to.data(),
            [to, notes, error, done, failed] {
              if (!to) {
                return;
              }
              if (notes) {
                done(*notes);
              } else if (failed) {
                failed(error);
              }
            },
            Qt::QueuedConnection);
      });
  WaitAtQuit();
  Running().insert(thread);
  QObject::connect(thread, &QThread::finished, thread, [thread] {
    Running().erase(thread);
    thread->deleteLater();
  });
  thread->start(QThread::LowPriority);
}

}  // namespace condora::console
