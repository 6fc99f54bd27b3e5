// Waiting for a worker thread to end on the user-interface thread, which must
// keep serving the calls the worker hands over to it (a worker blocked in such
// a call would otherwise never end).
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace tovral {

// Returns once thread has finished. User input waits meanwhile, so the wait
// cannot be re-entered from the window.
inline void waitServingCalls(QThread* thread) {
  QEventLoop loop;
  QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  // Called from within a posted event, the calls the worker queued before it
  // would not wake the loop below: deliver them first; later ones wake it.
  QCoreApplication::sendPostedEvents();
  if (!thread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tovral
