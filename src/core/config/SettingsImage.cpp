#include "core/config/SettingsImage.h"

#include <cstdio>
#include <utility>

namespace tovral {

namespace {

// Runs of consecutive positions and the device address of the first.
struct MapRun {
  int firstPosition;
  int lastPosition;
  int firstAddress;
};
constexpr MapRun kMap[] = {
    {0, 1, 74},    {2, 2, 118},   {3, 8, 78},     {9, 17, 85},     {18, 18, 255},   {19, 22, 112},
    {23, 23, 117}, {24, 66, 152}, {67, 121, 200}, {122, 189, 256}, {190, 238, 352}, {240, 255, 401},
};

struct AddressRange {
  int first;
  int last;
};

std::vector<int> expand(std::initializer_list<AddressRange> ranges) {
  std::vector<int> out;
  for (const auto& r : ranges)
    for (int a = r.first; a <= r.last; ++a) out.push_back(a);
  return out;
}

std::string format(const char* pattern, int value) {
  char text[16];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

int word(const SettingsImageBytes& image, int position) {
  return image[position] | (image[position + 1] << 8);
}

bool bit(std::uint8_t byte, int n) {
  return (byte >> n) & 1;
}

}  // namespace

std::optional<int> addressOfPosition(int position) {
  for (const auto& run : kMap)
    if (position >= run.firstPosition && position <= run.lastPosition)
      return run.firstAddress + (position - run.firstPosition);
  return std::nullopt;
}

std::optional<int> positionOfAddress(int address) {
  for (const auto& run : kMap) {
    const int last = run.firstAddress + (run.lastPosition - run.firstPosition);
    if (address >= run.firstAddress && address <= last)
      return run.firstPosition + (address - run.firstAddress);
  }
  return std::nullopt;
}

const std::vector<int>& settingsReadOrder() {
  static const std::vector<int> order = expand({{74, 75},
                                                {78, 83},
                                                {85, 93},
                                                {117, 118},
                                                {112, 115},
                                                {152, 194},
                                                {200, 254},
                                                {255, 255},
                                                {256, 323},
                                                {352, 416}});
  return order;
}

const std::vector<int>& settingsWriteOrder() {
  // The read order less the Tlf Number (221..236), which only the device
  // sets, and the EEPROM_Id (255).
  static const std::vector<int> order = expand({{74, 75},
                                                {78, 83},
                                                {85, 93},
                                                {117, 118},
                                                {112, 115},
                                                {152, 194},
                                                {200, 220},
                                                {237, 254},
                                                {256, 323},
                                                {352, 416}});
  return order;
}

void swapPinBytes(SettingsImageBytes& image) {
  std::swap(image[pos::kPin], image[pos::kPin + 1]);
  std::swap(image[pos::kSPin], image[pos::kSPin + 1]);
}

bool ReadGeneralSettings(ConfigLink& link, SettingsImageBytes& image) {
  link.startBatch(kSettingsGaugeMaximum);
  link.output().setGaugePosition(0);
  for (int address : settingsReadOrder())
    if (!link.ReadConfigByte(address, image[*positionOfAddress(address)])) return false;
  return true;
}

bool WriteGeneralSettings(ConfigLink& link, const SettingsImageBytes& image) {
  link.startBatch(kSettingsGaugeMaximum);
  link.output().setGaugePosition(0);
  for (int address : settingsWriteOrder())
    if (!link.WriteConfigByte(address, image[*positionOfAddress(address)])) return false;
  return true;
}

const std::vector<TextSlot>& textSlots() {
  static const std::vector<TextSlot> slots = {
      {"e_APN", 24, 26, 27, true},       {"e_Port", 67, 4, 5, true},
      {"e_Sim", 51, 15, 16, true},       {"e_IP", 72, 15, 16, true},
      {"e_Login", 104, 8, 9, true},      {"e_PSW", 113, 8, 9, true},
      {"e_U01_Tlf", 122, 17, 17, true},  {"e_U02_Tlf", 139, 17, 17, true},
      {"e_U03_Tlf", 156, 17, 17, true},  {"e_U04_Tlf", 173, 17, 17, true},
      {"e_Op_name", 190, 17, 17, true},  {"e_Domain_Name", 207, 33, 33, true},
      {"e_DNS_S_IP", 240, 17, 17, true}, {"e_TlfIp", 88, 15, 16, false},
  };
  return slots;
}

const std::vector<std::string>& numericControls() {
  static const std::vector<std::string> names = {"e_Rt",     "e_Siz", "e_TT",   "e_Bl",  "e_bn",
                                                 "e_tf",     "e_pin", "e_sPin", "e_ufc", "e_eId",
                                                 "e__TfCID", "e_112", "e_113",  "e_114", "e_115"};
  return names;
}

int inOutItem(std::uint8_t bits) {
  for (int k = 0; k <= 5; ++k)
    if (bit(bits, k)) return k + 1;
  return 0;
}

std::uint8_t inOutBits(int item) {
  if (item <= 0) return 0;  // no item selected writes what item 0 writes
  return static_cast<std::uint8_t>((1u << item) >> 1);
}

std::string slotText(const SettingsImageBytes& image, int position, int shownBytes) {
  std::string text;
  for (int i = 0; i < shownBytes && image[position + i] != 0; ++i)
    text += static_cast<char>(image[position + i]);
  return text;
}

void putSlotText(SettingsImageBytes& image, int position, int slotBytes, const std::string& text) {
  for (int i = 0; i < slotBytes; ++i)
    image[position + i] =
        i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : 0;
}

SettingsView imageToView(const SettingsImageBytes& image) {
  SettingsView view;
  auto& t = view.texts;
  t["e_Rt"] = format("%d", word(image, pos::kRt));
  t["e_Siz"] = format("%d", image[pos::kSiz]);
  t["e__TfCID"] = format("%d", image[pos::kTfCID]);
  t["e_TT"] = format("%d", image[pos::kTT]);
  t["e_Bl"] = format("%d", image[pos::kBl]);
  t["e_bn"] = format("%d", image[pos::kBn]);
  t["e_tf"] = format("%2.2X", image[pos::kTf]);
  t["e_pin"] = format("%4.4X", word(image, pos::kPin));
  t["e_sPin"] = format("%4.4d", word(image, pos::kSPin));
  t["e_ufc"] = format("%2.2X", image[pos::kUfc]);
  t["e_eId"] = format("%d", image[pos::kEId]);
  t["e_112"] = format("%d", image[pos::k112]);
  t["e_113"] = format("%d", image[pos::k113]);
  t["e_114"] = format("%d", image[pos::k114]);
  t["e_115"] = format("%d", image[pos::k115]);
  for (const auto& slot : textSlots())
    t[slot.control] = slotText(image, slot.position, slot.shownBytes);

  view.cidOn = bit(image[pos::kContactID], 0);
  view.siaFor = bit(image[pos::kContactID], 2);
  for (int z = 0; z < 3; ++z) view.zones[z] = bit(image[pos::kZones], z);
  view.io3Item = inOutItem(image[pos::kIO3]);
  view.io4Item = inOutItem(image[pos::kIO4]);
  view.offlineBatLow = bit(image[pos::kOffline], 1);
  view.offlinePwrFail = bit(image[pos::kOffline], 2);
  return view;
}

void viewIntoImage(const SettingsView& view, SettingsImageBytes& image) {
  for (const auto& slot : textSlots()) {
    if (!slot.takenBack) continue;
    const auto found = view.texts.find(slot.control);
    if (found != view.texts.end()) putSlotText(image, slot.position, slot.slotBytes, found->second);
  }
  image[pos::kIO3] = inOutBits(view.io3Item);
  image[pos::kIO4] = inOutBits(view.io4Item);
  image[pos::kOffline] = static_cast<std::uint8_t>(0x01 | (view.offlineBatLow ? 0x02 : 0) |
                                                   (view.offlinePwrFail ? 0x04 : 0));
}

}  // namespace tovral
