#include "gui/ConfigAction.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/config/ConfigLink.h"
#include "core/config/SettingsImage.h"
#include "gui/UGpsDlg.h"
#include "gui/DisplayText.h"
#include "core/link/Prompts.h"

namespace tovral {

namespace {

constexpr const char* kCommunicationFault = "Communication fault!";
constexpr int kPauseBeforeWriteMs = 300;

template <class T>
T* control(QWidget* dialog, const std::string& name) {
  T* found = dialog->findChild<T*>(QString::fromStdString(name));
  if (!found) throw std::logic_error("The General settings dialog has no control " + name);
  return found;
}

void setChecked(QWidget* dialog, const char* name, bool checked) {
  control<QCheckBox>(dialog, name)->setChecked(checked);
}

bool isChecked(QWidget* dialog, const char* name) {
  return control<QCheckBox>(dialog, name)->isChecked();
}

void showView(TGpsDlg& dialog, const SettingsView& view) {
  for (const auto& [name, text] : view.texts)
    control<QLineEdit>(&dialog, name)->setText(fieldText(text));
  setChecked(&dialog, "e_CID_ON", view.cidOn);
  setChecked(&dialog, "e_SIA_for", view.siaFor);
  setChecked(&dialog, "c_M_GFG_Reg_2", view.offlineBatLow);
  setChecked(&dialog, "c_M_GFG_Reg_4", view.offlinePwrFail);
  for (int z = 0; z < 3; ++z) dialog.setZoneChecked(z, view.zones[z]);
  // Zone 4 is always around the clock on the device: shown so, not changeable.
  dialog.setZoneChecked(3, true);
  dialog.setZoneEnabled(3, false);
  dialog.setItemIndex(control<QGroupBox>(&dialog, "e_IO3cfg"), view.io3Item);
  dialog.setItemIndex(control<QGroupBox>(&dialog, "e_IO4cfg"), view.io4Item);
}

// The controls the transfer itself takes back after OK.
SettingsView transferredView(TGpsDlg& dialog) {
  SettingsView view;
  for (const auto& slot : textSlots())
    if (slot.takenBack)
      view.texts[slot.control] = textBytes(control<QLineEdit>(&dialog, slot.control)->text());
  view.io3Item = dialog.itemIndex(control<QGroupBox>(&dialog, "e_IO3cfg"));
  view.io4Item = dialog.itemIndex(control<QGroupBox>(&dialog, "e_IO4cfg"));
  view.offlineBatLow = isChecked(&dialog, "c_M_GFG_Reg_2");
  view.offlinePwrFail = isChecked(&dialog, "c_M_GFG_Reg_4");
  return view;
}

// Lets the device settle after the dialog; the window repaints, input waits.
void pause(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool ignoreReadFault() {
  MessageRequest question;
  question.icon = PromptIcon::Question;
  question.title = "Error";
  question.text = std::string(kCommunicationFault) + "\nIgnore?";
  question.buttons = {PromptButton::Ok, PromptButton::Cancel};
  question.defaultButton = PromptButton::Ok;
  return prompts().message(question) == PromptButton::Ok;
}

void GeneralSettings(QWidget* owner, ActionHost& host) {
  ConfigActionScope action(host);
  if (!action.opened()) return;
  ConfigLink& link = action.link();
  // Released before the action ends, whatever happens on the way.
  auto dialog = std::make_unique<TGpsDlg>(owner);
  SettingsImageBytes& image = dialog->SettingsImage;

  if (!ReadGeneralSettings(link, image) && !ignoreReadFault()) {
    host.addMemoLine(kCommunicationFault);
    return;
  }
  swapPinBytes(image);
  showView(*dialog, imageToView(image));

  host.setKeepAliveEnabled(true);
  const int result = dialog->exec();
  if (result != QDialog::Accepted) return;
  host.setKeepAliveEnabled(false);
  pause(kPauseBeforeWriteMs);
  // What the device said while the dialog was open is not a reply to anything.
  link.port().purge();

  swapPinBytes(image);
  viewIntoImage(transferredView(*dialog), image);
  host.addMemoLine(WriteGeneralSettings(link, image) ? "Ok" : kCommunicationFault);
}

}  // namespace

void runConfigAction(QWidget* owner, ActionHost& host, int tag) {
  try {
    switch (tag) {
      case 0:
        GeneralSettings(owner, host);
        break;
      case 1:
        host.clearMemo();
        host.addMemoLine("The command table configuration is not available in this version.");
        break;
      case 2:
        host.clearMemo();
        host.addMemoLine("The event table configuration is not available in this version.");
        break;
      default:
        break;
    }
  } catch (const std::exception& error) {
    showStandardError(error.what());
  }
}

}  // namespace tovral
