// The general-settings image: 260 bytes, positions 0 to 255 mirroring device
// configuration addresses between 74 and 416 (the map below), position 239
// and 256 to 259 never transferred. The image holds the bytes in device order;
// what each field makes of them is the general-settings form's affair.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/config/ConfigLink.h"

namespace tovral {

using SettingsImageBytes = std::array<std::uint8_t, 260>;

// Device address of an image position, or nothing for a position never sent.
std::optional<int> addressOfPosition(int position);
// Image position of a device address, or nothing for an address not in the map.
std::optional<int> positionOfAddress(int address);

// The device addresses in the order they are read (255) and written (238).
const std::vector<int>& settingsReadOrder();
const std::vector<int>& settingsWriteOrder();

// Read and write batches; both stop at the first failed exchange. The gauge
// and the progress text count the batch's bytes.
bool ReadGeneralSettings(ConfigLink& link, SettingsImageBytes& image);
bool WriteGeneralSettings(ConfigLink& link, const SettingsImageBytes& image);
// What the write batch writes: each address of settingsWriteOrder() with its byte.
MemoryWrites settingsWritePlan(const SettingsImageBytes& image);

}  // namespace tovral
