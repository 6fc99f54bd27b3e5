// The log download's start and its worker thread.
#pragma once

#include <QThread>

#include "link/ActionHost.h"

namespace tovral {

class TCommThread;
// The running log download, or null.
extern TCommThread* CommThread;

// Route1Click: asks for the output file, opens the port and starts the
// download with the given log selector.
void startLogDownload(ActionHost& host, int logSelector);
// Stop: signals the running download's StopEvent; nothing when none runs.
void stopLogDownload();
// Stops a running download and waits for its end while serving its calls to
// the user-interface thread. Returns at once when none runs.
void finishLogDownload();

}  // namespace tovral
