// Sentences on the wire: "$" + command word + ","-separated fields + "*" +
// two hexadecimal checksum digits + CR LF. The checksum is the exclusive-or of
// the bytes between the first character and the first "*", as in NMEA 0183.
#pragma once

#include <string>

namespace tovral {

// Replaces the placeholder after the first "*" (up to four characters; any
// longer tail goes with it) with the checksum in lower-case hexadecimal and
// appends CR LF. The body before "*" must be at least three characters long.
// A text without "*" is left unchanged.
void AppendChecksum(std::string& sentence);

// True when the two characters after the first "*" (fewer when the text ends
// earlier) read as hexadecimal equal the checksum. The first character is
// skipped whatever it is; anything after the checksum digits is ignored. A
// NUL byte between the first character and "*" fails: the sum cannot see it.
bool VerifyChecksum(const std::string& reply);

// Formats a sentence from its body ("RLE,4A") and frames it: "$RLE,4A*02\r\n".
std::string frameSentence(const std::string& body);

}  // namespace tovral
