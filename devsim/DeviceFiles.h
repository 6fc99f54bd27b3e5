// The device's files. Memory as a hex dump, sixteen bytes a line:
//   01A0: 74 72 61 63 6B 65 72 00 00 00 00 00 00 00 00 00
// read back with blank lines and "#" comments allowed, any number of bytes a
// line, and addresses it does not name left as they were. The log one record
// a line, LF or CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

// The image with the dump's bytes put in; nothing when the file cannot be
// read or the dump is malformed or runs past the memory.
std::optional<std::vector<std::uint8_t>> readMemoryDump(const std::string& path,
                                                        std::vector<std::uint8_t> image);
bool writeMemoryDump(const std::string& path, const std::vector<std::uint8_t>& image);

std::optional<std::vector<std::string>> readLogFile(const std::string& path);
bool writeLogFile(const std::string& path, const std::vector<std::string>& records);

}  // namespace devsim
