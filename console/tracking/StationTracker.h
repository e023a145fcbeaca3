#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "console/connection/LinkSocket.h"
#include "console/connection/StationConnection.h"

namespace condora::console {

// A station of the centre as the examiner lists it.
struct StationEntry {
  QString name;
  QString host;
  quint16 port = 1233;
  // Added for this run by --station, not kept in the settings.
  bool forThisRun = false;
};

// One station followed by the console: its connection, what it last sent,
// and the session open on it.
class StationTracker : public QObject {
  Q_OBJECT

 public:
  using SocketFactory = std::function<std::unique_ptr<LinkSocket>()>;

  StationTracker(Platform& platform, StationEntry entry, std::unique_ptr<LinkSocket> socket);
  ~StationTracker() override;

  const StationEntry& entry() const { return entry_; }
  // A new address: the connection starts over.
  void SetEntry(StationEntry entry);

  StationConnection& connection() { return connection_; }
  const StationConnection& connection() const { return connection_; }
  QString ConnectionText() const;

  // When the station's last bytes arrived (null before any).
  const QDateTime& lastMessageAt() const { return lastMessageAt_; }

  bool Send(Command command);

  // The test in progress as its messages tell it ("Chronoscope : stimulus
  // 5/17"), empty when nothing is known.
  QString ProgressText() const { return progressText_; }
  // The candidate of the session open on the station, or empty.
  QString SessionText() const { return sessionText_; }
  bool HasOpenSession() const { return !sessionText_.isEmpty(); }

  // The bytes as they came, before anything reads them.
  std::function<void(const QByteArray& bytes, const QDateTime& arrival)> onBytes;
  // The wall clock for arrival times (replaced in tests).
  std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTimeUtc(); };

 signals:
  void changed();

 private:
  Platform& platform_;
  StationEntry entry_;
  StationConnection connection_;
  QDateTime lastMessageAt_;
  QString progressText_;
  QString sessionText_;
};

}  // namespace condora::console
