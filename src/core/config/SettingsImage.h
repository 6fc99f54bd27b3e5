// The general-settings image: 260 bytes, positions 0 to 255 mirroring device
// configuration addresses between 74 and 416 (the map below), position 239
// and 256 to 259 never transferred. The two PIN fields are high byte first on
// the device and low byte first in the image while the dialog works on it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ConfigLink.h"
#include "core/config/SettingsLayout.h"

namespace tovral {

using SettingsImageBytes = std::array<std::uint8_t, 260>;

// Device address of an image position, or nothing for a position never sent.
std::optional<int> addressOfPosition(int position);
// Image position of a device address, or nothing for an address not in the map.
std::optional<int> positionOfAddress(int address);

// The device addresses in the order they are read (255) and written (238).
const std::vector<int>& settingsReadOrder();
const std::vector<int>& settingsWriteOrder();

// Exchanges the bytes of the two PIN fields (positions 13/14 and 15/16):
// device order to machine order after a read, and back before a write.
void swapPinBytes(SettingsImageBytes& image);

// Read and write batches; both stop at the first failed exchange. The gauge
// runs to 14 over the first 14 exchanges and stays full.
inline constexpr int kSettingsGaugeMaximum = 14;
bool ReadGeneralSettings(ConfigLink& link, SettingsImageBytes& image);
bool WriteGeneralSettings(ConfigLink& link, const SettingsImageBytes& image);

// A text slot of the image and the edit field that shows it.
struct TextSlot {
  const char* control;
  int position;
  int shownBytes;  // bytes looked at when shown, cut at the first zero
  int slotBytes;   // bytes zero-filled and written into when taken back
  bool takenBack;  // false for e_TlfIp, which only shows the device's value
};
// In the order the transfer takes them back into the image.
const std::vector<TextSlot>& textSlots();

// What the General settings dialog shows of an image, without widgets.
// Texts are bytes, keyed by the control's name; numbers are in their shown
// form ("%d", "%2.2X", "%4.4X", "%4.4d").
struct SettingsView {
  std::map<std::string, std::string> texts;
  bool cidOn = false;           // e_CID_ON
  bool siaFor = false;          // e_SIA_for
  std::array<bool, 3> zones{};  // Zone1..Zone3 of e_z24; Zone4 is always checked and disabled
  int io3Item = 0;              // e_IO3cfg, 0..6; -1 none selected
  int io4Item = 0;              // e_IO4cfg
  bool offlineBatLow = false;   // c_M_GFG_Reg_2
  bool offlinePwrFail = false;  // c_M_GFG_Reg_4
};

// Names of the numeric edit fields the view fills, in dialog order.
const std::vector<std::string>& numericControls();

// The image (machine order) as the dialog shows it.
SettingsView imageToView(const SettingsImageBytes& image);
// The part the transfer takes back after OK: the texts of every slot but
// e_TlfIp, the IN/OUT items into positions 5 and 6, the offline boxes into
// position 23. A slot whose control has no text in the view is left alone.
// The numeric fields are the dialog's own commit.
void viewIntoImage(const SettingsView& view, SettingsImageBytes& image);

// The rules one field at a time.
int inOutItem(std::uint8_t bits);  // first set bit k of 0..5 -> k + 1, none -> 0
std::uint8_t inOutBits(int item);  // (1 << item) >> 1; nothing selected -> 0
std::string slotText(const SettingsImageBytes& image, int position, int shownBytes);
void putSlotText(SettingsImageBytes& image, int position, int slotBytes, const std::string& text);

}  // namespace tovral
