#include "core/config/GeneralSettingsFlow.h"

#include "core/action/ActionFrame.h"
#include "core/config/ConfigLink.h"
#include "core/config/ConfigWriteBatch.h"
#include "core/config/SettingsImage.h"

namespace tovral {

ActionResult runGeneralSettings(const ActionContext& context, GeneralSettingsEditor& editor) {
  ActionFrame action(context, ActionKind::GeneralSettings, LineUse::Configuration);
  if (!action.opened()) return action.finish();
  ActionHost& host = action.host();
  ConfigLink link(action.lease().sharedPort(), host, context.replyTimeout(kExchangeReplyTimeoutMs),
                  &action.trace(), context.stop);

  SettingsImageBytes image{};
  action.result().readComplete = ReadGeneralSettings(link, image);
  // Stopped while reading: no editor sees a part of the settings.
  if (action.stopRequested()) return action.finish(ActionEnd::Stopped);
  if (!action.result().readComplete && !action.askIgnoreReadFault()) {
    host.addMemoLine(kCommunicationFault);
    return action.finish(ActionEnd::ReadFault);
  }
  GeneralSettingsForm form = imageToForm(image);

  editor.readWas(action.trace().read);
  action.editorShown();
  if (!editor.edit(form)) return action.finish(ActionEnd::Cancelled);
  action.editorClosed();
  host.pause(kSettingsPauseBeforeWriteMs);
  // What the device said while the editor was open is not a reply to anything.
  link.port().purge();

  formIntoImage(form, image);
  return writeConfigBatch(action, link, settingsWritePlan(image), "Writing byte");
}

}  // namespace tovral
