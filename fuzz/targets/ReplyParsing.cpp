// Sentences and replies: the checksum test against a plain reading of its
// rule, the value of a read reply, the write acknowledgement and the record
// count on arbitrary bytes; and round trips: a framed sentence verifies, a
// byte changed in it does not, a value framed then parsed is the value.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/logdl/LogDownload.h"
#include "core/protocol/ByteExchange.h"
#include "core/protocol/Sentence.h"
#include "fuzz/FuzzTarget.h"

namespace tovral::fuzz {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The checksum rule read plainly: "*" at the fifth character or later; one or
// two hexadecimal digits after it (one only when the text ends there); their
// value is the exclusive-or of the characters between the first one and "*",
// none of which may be NUL, which the exclusive-or cannot see.
bool checksumHolds(const std::string& reply) {
  const std::size_t star = reply.find('*');
  if (star == std::string::npos || star < 4) return false;
  unsigned char sum = 0;
  for (std::size_t i = 1; i < star; ++i) {
    if (reply[i] == '\0') return false;
    sum ^= static_cast<unsigned char>(reply[i]);
  }
  const std::size_t digits = std::min<std::size_t>(2, reply.size() - star - 1);
  if (digits == 0) return false;
  unsigned value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int d = hexValue(reply[star + 1 + i]);
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return value == sum;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

void arbitraryReply(const std::string& reply) {
  const bool verifies = VerifyChecksum(reply);
  require(verifies == checksumHolds(reply),
          "VerifyChecksum(\"" + printable(reply) + "\") is " + (verifies ? "true" : "false"));

  // A read reply: accepted only with a good checksum and a value text of
  // hexadecimal digits alone; the value is its low byte.
  std::uint8_t value = 0xA5;
  const bool parsed = parseReadReply(reply, value);
  const std::size_t comma = reply.find(','), star = reply.find('*');
  std::string text;
  if (comma != std::string::npos && star != std::string::npos && comma < star)
    text = reply.substr(comma + 1, star - comma - 1);
  std::size_t digits = 0;
  unsigned long long number = 0;
  bool fits = true;
  for (; digits < text.size() && hexValue(text[digits]) >= 0; ++digits) {
    number = number * 16 + static_cast<unsigned>(hexValue(text[digits]));
    if (number > 0xFFFFFFFFu) fits = false;
  }
  const bool wellFormed = verifies && !text.empty() && digits == text.size() && fits;
  require(parsed == wellFormed,
          "parseReadReply(\"" + printable(reply) + "\") is " + (parsed ? "true" : "false"));
  if (parsed) require(value == (number & 0xFF), "parseReadReply gives a wrong value");
  if (!verifies || digits == 0 || !fits)
    require(value == 0xA5, "a failed parseReadReply changed the value");

  require(isWriteAcknowledged(reply) == (reply.find("OK") != std::string::npos),
          "isWriteAcknowledged disagrees with \"OK\" anywhere");
  parseRecordCount(reply);  // any text gives a count
}

// The input as a sentence body: no "*", which would end the body early.
std::string bodyOf(const std::string& bytes) {
  std::string body;
  for (char c : bytes)
    if (c != '*' && c != '\0') body += c;
  return body.substr(0, 250);
}

void framedBody(const std::string& body, std::size_t changeAt, unsigned char changeTo) {
  if (body.size() < 3) return;
  const std::string framed = frameSentence(body);
  require(framed.size() == body.size() + 6 &&
              framed.compare(0, body.size() + 2, "$" + body + "*") == 0 && framed.ends_with("\r\n"),
          "frameSentence(\"" + printable(body) + "\") gives \"" + printable(framed) + "\"");
  require(VerifyChecksum(framed), "a framed sentence does not verify: " + printable(framed));
  const std::string bare = framed.substr(0, framed.size() - 2);
  require(VerifyChecksum(bare), "a framed sentence without its line end does not verify");
  std::string upper = bare;
  for (std::size_t i = upper.size() - 2; i < upper.size(); ++i)
    if (upper[i] >= 'a' && upper[i] <= 'f') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
  require(VerifyChecksum(upper), "upper-case checksum digits do not verify");

  // One byte changed anywhere in the body, into anything but "*" or NUL, is seen.
  const std::size_t at = 1 + changeAt % body.size();
  if (changeTo != '*' && changeTo != '\0' && static_cast<unsigned char>(framed[at]) != changeTo) {
    std::string spoiled = framed;
    spoiled[at] = static_cast<char>(changeTo);
    require(!VerifyChecksum(spoiled), "a changed byte passes: " + printable(spoiled));
  }
}

std::string hexText(unsigned long long value, int width, bool upper) {
  char text[32];
  std::snprintf(text, sizeof text, upper ? "%0*llX" : "%0*llx", width, value);
  return text;
}

void valueRoundTrip(std::uint32_t value, int width, bool upper, const std::string& word) {
  const std::string reply = frameSentence(word + "," + hexText(value, width, upper));
  std::uint8_t parsed = 0;
  require(parseReadReply(reply, parsed), "a framed value does not parse: " + printable(reply));
  require(parsed == (value & 0xFF), "a framed value parses to another: " + printable(reply));
  require(isWriteAcknowledged(frameSentence(word + ",OK")), "\"OK\" is not an acknowledgement");

  const int address = static_cast<int>(value & 0x1FFF);
  const int addressDigits = 2 + width % 3;
  for (const std::string& request :
       {readRequest(address, addressDigits),
        writeRequest(address, static_cast<std::uint8_t>(value & 0xFF), addressDigits)}) {
    require(VerifyChecksum(request), "a request does not verify: " + printable(request));
    const std::size_t comma = request.find(',');
    const std::size_t end = request.find_first_of(",*", comma + 1);
    const std::string field = request.substr(comma + 1, end - comma - 1);
    require(field.size() >= static_cast<std::size_t>(addressDigits) &&
                std::stoi(field, nullptr, 16) == address &&
                field == hexText(static_cast<unsigned>(address), addressDigits, true),
            "the address field of " + printable(request) + " is not " + std::to_string(address));
  }
  require(parseRecordCount(frameSentence("RDM," + std::to_string(value & 0x7FFFFFFF))) ==
              static_cast<int>(value & 0x7FFFFFFF),
          "a framed record count reads as another");
}

}  // namespace

void replyParsing(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  arbitraryReply(bytes);

  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && i < size; ++i) value = value << 8 | data[i];
  const std::size_t changeAt = size > 4 ? data[4] : 0;
  const unsigned char changeTo = size > 5 ? data[5] : 'X';
  const std::string rest = size > 6 ? bytes.substr(6) : std::string();
  framedBody(bodyOf(rest), changeAt, changeTo);

  std::string word;
  for (char c : rest.substr(0, 8))
    if (c != ',' && c != '*' && c != '\0') word += c;
  if (word.size() < 3) word = "RLE";
  valueRoundTrip(value, size > 6 ? data[6] % 10 : 2, value & 1, word);
}

}  // namespace tovral::fuzz
