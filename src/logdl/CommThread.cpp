/*
 * A start request only adds one memo line through the host; no thread is created.
 */
#include "logdl/CommThread.h"

namespace tovral {

TCommThread* CommThread = nullptr;

void startLogDownload(ActionHost& host, int) {
  host.addMemoLine("Log download is not available in this build yet.");
}
void stopLogDownload() {}
void finishLogDownload() {}

}  // namespace tovral
