#include "platform/RuntimePath.h"

#include <QDir>
#include <QFileInfo>

#include "platform/RegularFile.h"

namespace condora {

QString ResolveRuntimePath(const QString& relative) {
  // Only a regular file counts as found: a FIFO would block whoever opens
  // it, a device would never end.
  if (IsRegularFile(relative)) {
    return relative;
  }
  const QStringList parts = QDir::fromNativeSeparators(relative).split(u'/', Qt::SkipEmptyParts);
  QDir dir = QDir::current();
  QString found;
  for (int i = 0; i < parts.size(); ++i) {
    const bool last = i == parts.size() - 1;
    QString match;
    const auto filter = last ? QDir::Files | QDir::Dirs : QDir::Dirs;
    for (const QString& entry : dir.entryList(filter | QDir::Hidden | QDir::NoDotAndDotDot)) {
      if (entry.compare(parts[i], Qt::CaseInsensitive) == 0) {
        match = entry;
        if (entry == parts[i]) {
          break;  // an exact component wins over a case variant
        }
      }
    }
    if (match.isEmpty()) {
      return relative;
    }
    found = found.isEmpty() ? match : found + u'/' + match;
    if (!last && !dir.cd(match)) {
      return relative;
    }
  }
  return !found.isEmpty() && IsRegularFile(found) ? found : relative;
}

}  // namespace condora
