// A sentence on the wire: "$", the body (fields separated by commas), "*",
// two hexadecimal digits of checksum, CR LF. The checksum is the exclusive-or
// of the body's bytes; the device writes its digits in lower case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

std::uint8_t checksumOf(const std::string& body);
// The body as a sentence with its own checksum and CR LF.
std::string frame(const std::string& body);
// The body with the checksum and line end given, right or not.
std::string frame(const std::string& body, std::uint8_t checksum, std::string_view lineEnd);
// The fields of a body; an empty body is one empty field.
std::vector<std::string> splitFields(const std::string& body);

}  // namespace devsim
