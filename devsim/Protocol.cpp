/*
 * Works out the reply to one received line in two steps. lineToAnswer sorts out the lines that get
 * no reply; answerLine then checks the framing and checksum, tries each command with its exact
 * number of fields and falls through to ERR. Log and read position change here at once, while a
 * byte to store is only noted in the answer.
 */
#include "devsim/Protocol.h"

#include <vector>

#include "devsim/NumberText.h"
#include "devsim/Sentence.h"

namespace devsim {

namespace {

bool validAddress(long address) {
  return address >= 0 && address < kMemorySize;
}

}  // namespace

std::optional<std::string> lineToAnswer(const std::string& received) {
  std::string line = received;
  while (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line == "1") return std::nullopt;
  return line;
}

Answer answerLine(const std::string& line, DeviceState& state) {
  // Like any sentence reader, start afresh at the last "$": raw terminal text
  // in front of a sentence does not spoil it.
  const std::size_t dollar = line.rfind('$');
  if (dollar == std::string::npos) return {"", "ERR"};
  const std::string sentence = line.substr(dollar);
  const std::size_t star = sentence.find('*');
  // Without a star the body runs to the end, so that the command is still known to the faults
  // although the answer will be ERR.
  const std::string body =
      sentence.substr(1, star == std::string::npos ? std::string::npos : star - 1);
  const std::vector<std::string> fields = splitFields(body);
  const std::string& command = fields[0];

  // Exactly two characters must follow the star; one digit, or anything after the second, makes
  // the sentence invalid.
  bool valid = star != std::string::npos && sentence.size() == star + 3;
  if (valid) {
    const int high = hexDigit(sentence[star + 1]), low = hexDigit(sentence[star + 2]);
    valid = high >= 0 && low >= 0 && (high * 16 + low) == checksumOf(body);
  }
  if (!valid) return {command, "ERR"};
  long address = -1;
  if ((command == "RLE" || command == "REE") && fields.size() >= 2) {
    // A failed parse can leave the digits before the bad one: "12G" would leave 0x12.
    if (!parseHex(fields[1], 2, address)) address = -1;
  }
  // An address past the memory still counts for the faults: a rule may pick it.
  const Answer error{command, "ERR", static_cast<int>(address)};

  long number = 0;
  if (command == "RDM" && fields.size() == 2 && parseDecimal(fields[1], number))
    return {command, "RDM," + std::to_string(state.log.size())};
  // Both numbers are parsed into the same variable, so the second one, the position, is what
  // remains.
  if (command == "RSA" && fields.size() == 3 && parseDecimal(fields[1], number) &&
      parseDecimal(fields[2], number)) {
    state.readPosition = static_cast<int>(number);
    return {command, "RSA,OK"};
  }
  if (command == "RGO" && fields.size() == 2 && parseDecimal(fields[1], number)) {
    // At the end of the log the position stays put, so asking again gives ERR again.
    if (state.readPosition < 0 || state.readPosition >= static_cast<int>(state.log.size()))
      return {command, "ERR"};
    return {command, "LOG," + state.log[static_cast<std::size_t>(state.readPosition++)]};
  }
  if (command == "RNM" && fields.size() == 2 && parseDecimal(fields[1], number)) {
    state.log.clear();
    state.readPosition = 0;
    return {command, "RNM,OK"};
  }
  if (command == "RLE" && fields.size() == 2 && validAddress(address))
    return {command, "RLE," + hexByte(state.memory[static_cast<std::size_t>(address)], true),
            static_cast<int>(address)};
  if (command == "REE" && fields.size() == 3 && validAddress(address) && fields[2].size() == 2 &&
      parseHex(fields[2], 2, number)) {
    Answer stored{command, "REE,OK", static_cast<int>(address)};
    stored.write = Answer::Write{static_cast<int>(address), static_cast<std::uint8_t>(number)};
    return stored;
  }
  return error;
}

}  // namespace devsim
