#include "highlight/quiet_qt.h"

#include <mutex>

namespace quillo::highlight {

namespace {

void silentMessageHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

// Qt's handler is process-wide: nested or concurrent highlighting shares one
// silence, installed by the first to start and lifted by the last to end.
std::mutex mutex;
int depth = 0;
QtMessageHandler previous = nullptr;

}  // namespace

QuietQt::QuietQt() {
  std::lock_guard<std::mutex> lock(mutex);
  if (depth++ == 0) previous = qInstallMessageHandler(silentMessageHandler);
}

QuietQt::~QuietQt() {
  std::lock_guard<std::mutex> lock(mutex);
  if (--depth == 0) qInstallMessageHandler(previous);
}

}  // namespace quillo::highlight
