// Bytes from a device or a file, made safe to show on a terminal: control
// bytes (below 0x20, 0x7F and the C1 range 0x80-0x9F) become "\xNN", so that
// nothing read can move the cursor, retitle the window or ring the bell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovral {

std::string escapeBytes(std::string_view bytes);

// Undoes escapeBytes for text a user edited: each "\xNN" that escapeBytes
// would have written (NN a byte it escapes, in hexadecimal) becomes that byte
// again; everything else stays as it is.
std::string unescapeBytes(std::string_view text);

// A short piece of bad input for a message: escaped, at most maxBytes of the
// input, "..." when cut.
std::string quoteShort(std::string_view bytes, std::size_t maxBytes = 40);

}  // namespace tovral
