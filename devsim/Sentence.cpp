/*
 * Builds sentences and splits their bodies; the one-argument frame() passes the correct checksum
 * to the general one, which also writes wrong ones.
 */
#include "devsim/Sentence.h"

#include "devsim/NumberText.h"

namespace devsim {

std::uint8_t checksumOf(const std::string& body) {
  std::uint8_t sum = 0;
  // For "RLE" this is 0x52 ^ 0x4C ^ 0x45 = 0x5B, written as "5b".
  for (char c : body) sum ^= static_cast<std::uint8_t>(c);
  return sum;
}

std::string frame(const std::string& body) {
  return frame(body, checksumOf(body), "\r\n");
}

std::string frame(const std::string& body, std::uint8_t checksum, std::string_view lineEnd) {
  return "$" + body + "*" + hexByte(checksum, false) + std::string(lineEnd);
}

std::vector<std::string> splitFields(const std::string& body) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = body.find(',', start);
    // For the last field comma is npos, and substr cuts the excessive length to the rest.
    fields.push_back(body.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace devsim
