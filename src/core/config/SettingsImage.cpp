#include "core/config/SettingsImage.h"

namespace tovral {

namespace {

// Runs of consecutive positions and the device address of the first.
struct MapRun {
  int firstPosition;
  int lastPosition;
  int firstAddress;
};
// The runs must not overlap, as the first match wins in both directions. Position 239 lies in no
// run and so has no address.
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

}  // namespace

std::optional<int> addressOfPosition(int position) {
  // Position 70 falls in the run that starts at 67, so its address is 200 + 3 = 203.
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

// Each address listed here needs a place in kMap, because the callers use the result of
// positionOfAddress without testing it.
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

bool ReadGeneralSettings(ConfigLink& link, SettingsImageBytes& image) {
  link.startBatch(static_cast<int>(settingsReadOrder().size()), "Reading byte");
  for (int address : settingsReadOrder())
    if (!link.ReadConfigByte(address, image[*positionOfAddress(address)])) return false;
  return true;
}

// Pairs each address with its byte in write order, without touching the link.
MemoryWrites settingsWritePlan(const SettingsImageBytes& image) {
  MemoryWrites plan;
  for (int address : settingsWriteOrder())
    plan.emplace_back(address, image[static_cast<std::size_t>(*positionOfAddress(address))]);
  return plan;
}

bool WriteGeneralSettings(ConfigLink& link, const SettingsImageBytes& image) {
  return writeConfigBytes(link, settingsWritePlan(image), "Writing byte");
}

}  // namespace tovral
