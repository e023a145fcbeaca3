#include "console/ui/NotesLoader.h"

#include <QMetaObject>
#include <QThread>
#include <memory>

#include "console/Records.h"

namespace condora::console {

void LoadNotes(const DatabaseTarget& target, qint64 sessionId, QObject* receiver,
               std::function<void(std::array<TestNotes, 4>)> done,
               std::function<void(QString)> failed) {
  QPointer<QObject> to(receiver);
  QThread* thread = QThread::create([target, sessionId, to, done, failed] {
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
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start(QThread::LowPriority);
}

}  // namespace condora::console
