#include "core/config/GeneralSettingsFlow.h"

#include "core/config/ConfigLink.h"
#include "core/link/ModalAction.h"

namespace tovral {

void runGeneralSettings(ActionHost& host, GeneralSettingsEditor& editor) {
  ConfigActionScope action(host);
  if (!action.opened()) return;
  ConfigLink& link = action.link();

  SettingsImageBytes image{};
  if (!ReadGeneralSettings(link, image) && !askIgnoreReadFault()) {
    host.addMemoLine(kCommunicationFault);
    return;
  }
  GeneralSettingsForm form = imageToForm(image);

  host.setKeepAliveEnabled(true);
  if (!editor.edit(form)) return;
  host.setKeepAliveEnabled(false);
  host.pause(kSettingsPauseBeforeWriteMs);
  // What the device said while the editor was open is not a reply to anything.
  link.port().purge();

  formIntoImage(form, image);
  host.addMemoLine(WriteGeneralSettings(link, image) ? "Ok" : kCommunicationFault);
}

}  // namespace tovral
