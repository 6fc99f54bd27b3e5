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

// Faults name the record their address lies in, in the result and its summary.
void nameRecords(ActionResult& result) {
  if (result.fault.address >= 0) result.fault.record = recordOfAddress(result.fault.address);
  for (ExchangeFault& fault : result.faults)
    if (fault.address >= 0) fault.record = recordOfAddress(fault.address);
}

}  // namespace

ActionResult runRecordEditor(const ActionContext& context, RecordEditor& editor) {
  ActionFrame action(context, ActionKind::Records, LineUse::Records);
  action.whenFinishing(nameRecords);
  if (!action.opened()) return action.finish();
  ActionHost& host = action.host();
  RecordLink link(action.lease().sharedPort(), host, context.replyTimeout(kExchangeReplyTimeoutMs),
                  &action.trace(), context.stop);

  RecordLists records;
  const bool read = ReadRecords(link, records);
  action.result().readComplete = read;
  // Stopped while reading: no editor sees a part of the records.
  if (action.stopRequested()) return action.finish(ActionEnd::Stopped);
  completeReadRecords(records, !read);
  if (!read && !action.askIgnoreReadFault()) return action.finish(ActionEnd::ReadFault);

  editor.readWas(action.trace().read);
  action.editorShown();
  if (!editor.edit(records)) return action.finish(ActionEnd::Cancelled);
  action.editorClosed();
  host.pause(kRecordsPauseBeforeWriteMs);
  // What the device said while the editor was open is not a reply to anything.
  link.port().purge();

  for (const std::string& note : fitRecordsToMemory(records)) host.addMemoLine(note);
  const std::vector<RecordWrite> full = recordsWritePlan(records);
  // The count always goes: it says which of the records are the device's.
  // The event places past those a record's id gives it are padding the
  // device never looks at, and no read asks for them.
  const MemoryWrites sending =
      action.planWrite(memoryWrites(full), {kRecordCountAddress}, unusedEventBytes(records));
  std::vector<RecordWrite> plan;
  std::size_t next = 0;
  for (const RecordWrite& w : full)
    if (next < sending.size() && sending[next].first == w.address) {
      plan.push_back(w);
      ++next;
    }
  if (!writeRecordPlan(link, plan, plan.size() == full.size())) {
    if (link.stopped()) return action.finish(ActionEnd::Stopped);
    action.noteWriteFault();
    showWriteFault(context.prompts());
    return action.finish(ActionEnd::WriteFault);
  }
  if (context.verify) {
    RecordLink check(action.lease().sharedPort(), host,
                     context.replyTimeout(kExchangeReplyTimeoutMs), &action.verifyTrace(),
                     context.stop);
    readBackRecords(check, action.trace().written, action.result().verify);
    if (check.stopped()) return action.finish(ActionEnd::Stopped);
    if (!action.noteReadBack()) return action.finish(ActionEnd::WriteFault);
  }
  return action.finish(ActionEnd::Done);
}

}  // namespace tovral
