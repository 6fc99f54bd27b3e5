/*
 * Reads and writes the device's memory as hex text and its log as plain lines. The functions share
 * no state and take no lock: they work on the copies they are given and report failure by an empty
 * optional or false. Files are opened in binary, so line ends are handled here: a CR before the LF
 * is dropped on reading, and LF alone is written.
 */
#include "devsim/DeviceFiles.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "devsim/DeviceState.h"
#include "devsim/NumberText.h"

namespace devsim {

// Takes the image by value and patches that copy, so a dump refused halfway costs the caller
// nothing.
std::optional<std::vector<std::uint8_t>> readMemoryDump(const std::string& path,
                                                        std::vector<std::uint8_t> image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t colon = line.find(':', first);
    if (colon == std::string::npos) return std::nullopt;
    long address = 0;
    std::string addressText = line.substr(first, colon - first);
    while (!addressText.empty() && addressText.back() == ' ') addressText.pop_back();
    if (!parseHex(addressText, 1, address)) return std::nullopt;
    std::istringstream bytes(line.substr(colon + 1));
    std::string token;
    while (bytes >> token) {
      long value = 0;
      // The address is checked before each byte: "1FFF: 01" fits, while a second byte on that line
      // refuses the whole dump.
      if (token.size() != 2 || !parseHex(token, 2, value) || address >= kMemorySize)
        return std::nullopt;
      image[static_cast<std::size_t>(address++)] = static_cast<std::uint8_t>(value);
    }
  }
  // getline ends the loop on a read error as it does at the end of the file; only bad() tells them
  // apart.
  if (in.bad()) return std::nullopt;
  return image;
}

bool writeMemoryDump(const std::string& path, const std::vector<std::uint8_t>& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // Expects an image of at least kMemorySize bytes, which makes 512 lines from 0000 to 1FF0.
  for (int address = 0; address < kMemorySize; address += 16) {
    char head[8];
    std::snprintf(head, sizeof head, "%04X:", address);
    out << head;
    for (int i = 0; i < 16; ++i)
      out << ' ' << hexByte(image[static_cast<std::size_t>(address + i)], true);
    out << '\n';
  }
  // Flushed so that an error in writing the last buffered bytes shows in the result.
  out.flush();
  return static_cast<bool>(out);
}

std::optional<std::vector<std::string>> readLogFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> records;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are kept as empty records, so the record count matches the file's lines.
    records.push_back(line);
  }
  if (in.bad()) return std::nullopt;
  return records;
}

bool writeLogFile(const std::string& path, const std::vector<std::string>& records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const auto& record : records) out << record << '\n';
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace devsim
