#include "core/config/TableConfigFlow.h"

#include "core/action/ActionFrame.h"
#include "core/config/ConfigLink.h"
#include "core/config/ConfigWriteBatch.h"
#include "core/config/TableTransfer.h"
#include "core/files/IniFile.h"

namespace tovral {

ActionResult runTableConfig(const ActionContext& context, TableEditor& editor, int mode) {
  ActionFrame action(context,
                     mode == kEventMode ? ActionKind::EventTable : ActionKind::CommandTable,
                     LineUse::Configuration);
  if (!action.opened()) return action.finish();
  ActionHost& host = action.host();
  ConfigLink link(action.lease().sharedPort(), host, context.replyTimeout(kExchangeReplyTimeoutMs),
                  &action.trace(), context.stop);

  // The captions decide which rows there are: without them the table
  // cannot be shown, and nothing is read.
  const IniFile captions(context.captions());
  if (const std::string problem = captions.readProblem(); !problem.empty()) {
    host.addMemoLine("Unable to read " + captions.path() + ": " + problem);
    action.result().file = captions.path();
    action.result().fileReason = problem;
    return action.finish(ActionEnd::FileError);
  }
  TableRows rows = buildTableRows(mode, captions);
  action.result().readComplete = ReadTableRows(link, rows);
  // Stopped while reading: no editor sees a part of the table.
  if (action.stopRequested()) return action.finish(ActionEnd::Stopped);
  if (!action.result().readComplete && !action.askIgnoreReadFault()) {
    host.addMemoLine(kCommunicationFault);
    return action.finish(ActionEnd::ReadFault);
  }

  editor.readWas(action.trace().read);
  action.editorShown();
  // The editor works on a copy: whatever else it might change, the rows and
  // their addresses stay those of the built-in table.
  TableRows edited = rows;
  if (!editor.edit(edited)) return action.finish(ActionEnd::Cancelled);
  rows.RowValues = edited.RowValues;
  action.editorClosed();
  host.pause(kTablePauseBeforeWriteMs);
  // What the device said while the editor was open is not a reply to anything.
  link.port().purge();

  return writeConfigBatch(action, link, tableWritePlan(rows), "Writing row");
}

}  // namespace tovral
