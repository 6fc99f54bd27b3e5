/*
 * Framing puts a dollar sign before the body: "AB" gives "$AB".
 */
#include "link/Sentence.h"

namespace tovral {
void AppendChecksum(std::string&) {}
bool VerifyChecksum(const std::string&) { return false; }
std::string frameSentence(const std::string& body) { return "$" + body; }
}  // namespace tovral
