/*
 * Runs one edit of the device's message records from start to end: a read pass, the editor, then a
 * write pass over the same RecordLink. The records live in one local RecordLists that each stage
 * hands to the next. Any stage can end the action early, and every end after the frame has opened
 * goes through finished(), which adds record numbers to the faults.
 */
#include "core/records/RecordFlow.h"

#include "core/action/ActionFrame.h"
#include "core/action/Prompts.h"
#include "core/records/RecordLink.h"
#include "core/records/RecordTransfer.h"

namespace tovral {

namespace {

void showWriteFault(Prompts& prompts) {
  MessageRequest box;
  box.icon = PromptIcon::Error;
  box.title = "Error";
  box.text = kCommunicationFault;
  prompts.message(box);
}

// Turns fault addresses into record numbers: a fault at 0x0420 gets record 2. A negative address
// is left without one.
ActionResult finished(ActionFrame& action, ActionEnd end) {
  ActionResult result = action.finish(end);
  if (result.fault.address >= 0) result.fault.record = recordOfAddress(result.fault.address);
  for (ExchangeFault& fault : result.faults)
    if (fault.address >= 0) fault.record = recordOfAddress(fault.address);
  return result;
}

}  // namespace

ActionResult runRecordEditor(const ActionContext& context, RecordEditor& editor) {
  ActionFrame action(context, ActionKind::Records, LineUse::Records);
  if (!action.opened()) return action.finish();
  ActionHost& host = context.host;
  RecordLink link(action.lease().sharedPort(), host, context.replyTimeout(kExchangeReplyTimeoutMs),
                  &action.trace(), context.stop);

  RecordLists records;
  const bool read = ReadRecords(link, records);
  action.result().readComplete = read;
  // Stopped while reading: no editor sees a part of the records.
  if (action.stopRequested()) return finished(action, ActionEnd::Stopped);
  // Has to come before the editor, which is promised at least one record: a device count of 0
  // leaves the lists empty.
  completeReadRecords(records, !read);
  if (!read && !action.askIgnoreReadFault()) return finished(action, ActionEnd::ReadFault);

  action.editorShown();
  if (!editor.edit(records)) return finished(action, ActionEnd::Cancelled);
  action.editorClosed();
  host.pause(kRecordsPauseBeforeWriteMs);
  // What the device said while the editor was open is not a reply to anything.
  link.port().purge();

  for (const std::string& note : fitRecordsToMemory(records)) host.addMemoLine(note);
  // WriteRecords builds its own plan from the same fitted records, so what is noted here matches
  // what it sends.
  noteConfirmed(action.result(), memoryWrites(recordsWritePlan(records)));
  if (!WriteRecords(link, records)) {
    // A stop also makes the pass return false, so it is sorted out before the fault box is shown.
    if (link.stopped()) return finished(action, ActionEnd::Stopped);
    showWriteFault(context.prompts());
    return finished(action, ActionEnd::WriteFault);
  }
  return finished(action, ActionEnd::Done);
}

}  // namespace tovral
