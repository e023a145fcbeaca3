#include "console/tracking/StationTracker.h"

#include "console/tracking/ConnectionText.h"

namespace condora::console {

StationTracker::StationTracker(Platform& platform, StationEntry entry,
                               std::unique_ptr<LinkSocket> socket)
    : platform_(platform), entry_(std::move(entry)), connection_(platform, std::move(socket)) {
  connection_.onStateChanged = [this] { emit changed(); };
  connection_.onReceived = [this](const QByteArray& bytes) {
    lastMessageAt_ = wallClock();
    if (onBytes) {
      onBytes(bytes, lastMessageAt_);
    }
    emit changed();
  };
  connection_.Start(entry_.host, entry_.port);
}

StationTracker::~StationTracker() = default;

void StationTracker::SetEntry(StationEntry entry) {
  const bool moved = entry.host != entry_.host || entry.port != entry_.port;
  entry_ = std::move(entry);
  if (moved) {
    connection_.Start(entry_.host, entry_.port);
  }
  emit changed();
}

QString StationTracker::ConnectionText() const { return console::ConnectionText(connection_); }

bool StationTracker::Send(Command command) { return connection_.Send(command); }

}  // namespace condora::console
