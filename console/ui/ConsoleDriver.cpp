// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The console program with a line protocol on its standard streams, for the
// end-to-end tests: it runs exactly what condora-console runs, and the test
// tells it what an examiner would click. Each chunk a station sends is
// written out once the console has stored it and before it reads it, so a
// test that kills this process can check that everything the console took
// as received is in its records.
//
// In (tab-separated lines):  open STATION SURNAME FIRST FILE EXAMINER
//                            send STATION WORD
//                            close STATION
//                            reconnect STATION
//                            raise (the station list to the front)
// Out:                       ready; state STATION TEXT; warning STATION TEXT;
//                            arrived STATION HEX;
//                            opened STATION ID; sent STATION WORD; closed STATION;
//                            error TEXT

#include <QFile>
#include <QSocketNotifier>

#include <cstdio>

#include "console/ui/CandidateDialog.h"
#include "console/ui/ConsoleProgram.h"
#include "console/ui/StationListWindow.h"

namespace {

using condora::console::ConsoleProgram;
using condora::console::StationTracker;

void Say(const QString& line) {
  std::fputs(qPrintable(line + u'\n'), stdout);
  std::fflush(stdout);
}

void Watch(StationTracker& tracker) {
  const QString name = tracker.entry().name;
  tracker.onArrived = [name](const QByteArray& bytes) {
    Say(QStringLiteral("arrived\t%1\t%2").arg(name, QString::fromLatin1(bytes.toHex())));
  };
  auto last = std::make_shared<QString>();
  auto lastWarning = std::make_shared<QString>();
  QObject::connect(&tracker, &StationTracker::changed, &tracker,
                   [&tracker, name, last, lastWarning] {
                     const QString state = tracker.ConnectionText();
                     if (state != *last) {
                       *last = state;
                       Say(QStringLiteral("state\t%1\t%2").arg(name, state));
                     }
                     const QString warning = tracker.WarningText().simplified();
                     if (warning != *lastWarning) {
                       *lastWarning = warning;
                       Say(QStringLiteral("warning\t%1\t%2").arg(name, warning));
                     }
                   });
  tracker.connection().onSent = [name,
                                 previous = tracker.connection().onSent](condora::Command command) {
    previous(command);
    Say(QStringLiteral("sent\t%1\t%2").arg(name, QString::fromLatin1(condora::WordOf(command))));
  };
  Say(QStringLiteral("state\t%1\t%2").arg(name, tracker.ConnectionText()));
}

void Handle(ConsoleProgram& program, const QStringList& f) {
  if (f.size() == 1 && f[0] == u"raise") {
    program.stationList().raise();
    program.stationList().activateWindow();
    return;
  }
  StationTracker* tracker = f.size() > 1 ? program.centre().Find(f[1]) : nullptr;
  if (tracker == nullptr) {
    Say(QStringLiteral("error\tno such station"));
    return;
  }
  QString why;
  if (f[0] == u"open" && f.size() == 6) {
    condora::console::CandidateFields fields;
    fields.surname = f[2];
    fields.firstName = f[3];
    fields.birthDate = QDate(1990, 5, 3);
    fields.fileNumber = f[4];
    fields.light = true;
    fields.heavy = true;
    fields.examiner = f[5];
    condora::console::StationTracker* t = tracker;
    if (program.OpenSession(
            *tracker, 0, fields, &why, [name = f[1], t](bool ok, const QString& error) {
              Say(ok ? QStringLiteral("opened\t%1\t%2").arg(name).arg(t->session()->id)
                     : QStringLiteral("error\t") + error);
            })) {
      return;
    }
  } else if (f[0] == u"send" && f.size() == 3) {
    for (const condora::CommandWord& entry : condora::kCommandWords) {
      if (f[2] == QLatin1String(entry.word)) {
        if (tracker->Send(entry.command)) {
          return;
        }
        why = QStringLiteral("not connected");
      }
    }
    if (why.isEmpty()) {
      why = QStringLiteral("no such word");
    }
  } else if (f[0] == u"reconnect" && f.size() == 2) {
    tracker->connection().Reconnect();
    return;
  } else if (f[0] == u"close" && f.size() == 2) {
    program.CloseSession(*tracker, [name = f[1]](bool ok, const QString& error) {
      Say(ok ? QStringLiteral("closed\t%1").arg(name) : QStringLiteral("error\t") + error);
    });
    return;
  } else {
    why = QStringLiteral("bad line");
  }
  Say(QStringLiteral("error\t") + why);
}

}  // namespace

int main(int argc, char** argv) {
  return condora::console::RunConsole(argc, argv, [](ConsoleProgram& program) {
    for (int i = 0; i < program.centre().count(); ++i) {
      Watch(program.centre().at(i));
    }
    auto* in = new QFile(&program.stationList());
    in->open(0, QIODevice::ReadOnly | QIODevice::Unbuffered);
    auto* notifier = new QSocketNotifier(0, QSocketNotifier::Read, &program.stationList());
    // One line per wake-up: a read never waits for more than the line the
    // test has written, and the next line wakes the notifier again.
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&program, in, notifier] {
      const QByteArray line = in->readLine();
      if (line.isEmpty()) {
        notifier->setEnabled(false);  // the test has gone: stay as is
        return;
      }
      Handle(program, QString::fromUtf8(line.chopped(line.endsWith('\n') ? 1 : 0)).split(u'\t'));
    });
    Say(QStringLiteral("ready"));
  });
}
