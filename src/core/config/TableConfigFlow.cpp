#include "core/config/TableConfigFlow.h"

#include "core/config/ConfigLink.h"
#include "core/config/TableTransfer.h"
#include "core/link/InstalledFiles.h"
#include "core/link/ModalAction.h"

namespace tovral {

void runTableConfig(ActionHost& host, TableEditor& editor, int mode, int replyTimeoutMs) {
  ConfigActionScope action(host, replyTimeoutMs);
  if (!action.opened()) return;
  ConfigLink& link = action.link();

  TableRows rows = buildTableRows(mode, IniFile(localisationFilePath()));
  if (!ReadTableRows(link, rows) && !askIgnoreReadFault()) {
    host.addMemoLine(kCommunicationFault);
    return;
  }

  host.setKeepAliveEnabled(true);
  // The editor works on a copy: whatever else it might change, the rows and
  // their addresses stay those of the built-in table.
  TableRows edited = rows;
  if (!editor.edit(edited)) return;
  rows.RowValues = edited.RowValues;
  host.setKeepAliveEnabled(false);
  host.pause(kTablePauseBeforeWriteMs);
  // What the device said while the editor was open is not a reply to anything.
  link.port().purge();

  host.addMemoLine(WriteTableRows(link, rows) ? "Ok" : kCommunicationFault);
}

}  // namespace tovral
