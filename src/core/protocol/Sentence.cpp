#include "core/protocol/Sentence.h"

#include "core/protocol/Hex.h"

namespace tovral {

namespace {

// Exclusive-or of the characters after the first one, up to `star`.
unsigned char checksumBefore(const std::string& text, std::size_t star) {
  unsigned char sum = 0;
  for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(text[i]);
  return sum;
}

}  // namespace

void AppendChecksum(std::string& sentence) {
  const std::size_t star = sentence.find('*');
  // Nothing to frame; better left alone than given a checksum of a guess.
  if (star == std::string::npos) return;
  // The placeholder is at most four characters in every template; a longer
  // tail would otherwise end up in front of the checksum.
  sentence.erase(star + 1);
  static const char digits[] = "0123456789abcdef";
  const unsigned char sum = checksumBefore(sentence, star);
  sentence += digits[sum >> 4];
  sentence += digits[sum & 0x0F];
  sentence += "\r\n";
}

bool VerifyChecksum(const std::string& reply) {
  const std::size_t star = reply.find('*');
  // At least three characters between the first one and "*".
  if (star == std::string::npos || star < 4) return false;
  // A NUL byte adds nothing to the exclusive-or: one that the line slipped in
  // would pass unseen and spoil the record or the count the sum vouches for.
  if (reply.find('\0', 1) < star) return false;
  const std::string digits = reply.substr(star + 1, 2);
  if (digits.empty()) return false;
  unsigned value = 0;
  for (char c : digits) {
    const int d = hexDigitValue(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return value == checksumBefore(reply, star);
}

std::string frameSentence(const std::string& body) {
  std::string sentence = "$" + body + "*00";
  AppendChecksum(sentence);
  return sentence;
}

}  // namespace tovral
