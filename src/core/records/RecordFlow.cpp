#include "core/records/RecordFlow.h"

#include "core/link/ModalAction.h"
#include "core/link/Prompts.h"
#include "core/records/RecordLink.h"
#include "core/records/RecordTransfer.h"

namespace tovral {

namespace {

void showWriteFault() {
  MessageRequest box;
  box.icon = PromptIcon::Error;
  box.title = "Error";
  box.text = kCommunicationFault;
  prompts().message(box);
}

}  // namespace

void runRecordEditor(ActionHost& host, RecordEditor& editor, int replyTimeoutMs) {
  ModalActionScope action(host, LineUse::Records);
  if (!action.opened()) return;
  RecordLink link(action.sharedPort(), host, replyTimeoutMs);

  RecordLists records;
  const bool read = ReadRecords(link, records);
  completeReadRecords(records, !read);
  if (!read && !askIgnoreReadFault()) return;

  host.setKeepAliveEnabled(true);
  if (!editor.edit(records)) return;
  host.setKeepAliveEnabled(false);
  host.pause(kRecordsPauseBeforeWriteMs);
  // What the device said while the editor was open is not a reply to anything.
  action.port().purge();

  for (const std::string& note : fitRecordsToMemory(records)) host.addMemoLine(note);
  if (!WriteRecords(link, records)) showWriteFault();
}

}  // namespace tovral
