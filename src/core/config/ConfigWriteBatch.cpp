/*
 * Runs the last stage of a configuration action: plan, write, optional check, then one finish call
 * on whichever path is taken.
 */
#include "core/config/ConfigWriteBatch.h"

namespace tovral {

ActionResult writeConfigBatch(ActionFrame& action, ConfigLink& link, const MemoryWrites& full,
                              const std::string& label) {
  const ActionContext& context = action.context();
  ActionHost& host = action.host();
  const MemoryWrites writes = action.planWrite(full);
  const bool written = writeConfigBytes(link, writes, label);
  // A stop also makes the write return false, so it is tested before the failure is reported as a
  // communication fault.
  if (!written && link.stopped()) return action.finish(ActionEnd::Stopped);
  if (!written) {
    host.addMemoLine(kCommunicationFault);
    action.noteWriteFault();
    return action.finish(ActionEnd::WriteFault);
  }
  if (context.verify) {
    ConfigLink check(action.lease().sharedPort(), host,
                     context.replyTimeout(kExchangeReplyTimeoutMs), &action.verifyTrace(),
                     context.stop);
    // Checks the bytes the write trace recorded, not the full plan; the exchanges of the check go
    // to a trace of their own.
    readBackConfig(check, action.trace().written, action.result().verify);
    if (check.stopped()) return action.finish(ActionEnd::Stopped);
    if (!action.noteReadBack()) return action.finish(ActionEnd::WriteFault);
  }
  host.addMemoLine("Ok");
  return action.finish(ActionEnd::Done);
}

}  // namespace tovral
