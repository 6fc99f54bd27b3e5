// Waiting for a worker thread to end on the user-interface thread, which must
// keep serving what the worker hands over to it (a worker waiting for an
// answer would otherwise never end).
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

namespace tovral {

// Returns once thread has finished (it may have been deleted meanwhile). User
// input waits meanwhile, so the wait cannot be re-entered from the window.
inline void waitServingCalls(QThread* thread) {
  QPointer<QThread> watched(thread);
  QEventLoop loop;
  QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  // Called from within a posted event, what the worker queued before it
  // would not wake the loop below: deliver it first; later events wake it.
  QCoreApplication::sendPostedEvents();
  if (watched && !watched->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tovral
