// The terminal's typing of received bytes: whatever the bytes and however the
// line cuts them into pieces, the memo ends up as typing them one by one
// would leave it, and no piece asks the memo to do more than insert text and
// erase before the caret.
//
// Input: a count of cuts (first byte, up to 15), that many cut positions (one
// byte each, taken modulo the stream's length), then the stream.
#include <algorithm>
#include <string>
#include <vector>

#include "core/terminal/TermDisplay.h"
#include "fuzz/FuzzTarget.h"

namespace tovral::fuzz {

namespace {

// The memo with its caret at the end, as received bytes find it.
struct Memo {
  std::string text;
  void apply(const TypedPiece& piece) {
    require(piece.erase >= 0, "a piece erases a negative count");
    require(piece.text.find_first_of("\r\b") == std::string::npos,
            "a piece's text holds a CR or a backspace");
    text.erase(text.size() -
               std::min<std::size_t>(static_cast<std::size_t>(piece.erase), text.size()));
    text += piece.text;
  }
};

// Something in the memo already, so that backspaces reach into it.
const std::string kEarlier = "earlier line\nprompt> ";

std::string typed(const std::vector<std::string>& pieces) {
  TermTyping typing;
  Memo memo{kEarlier};
  for (const std::string& piece : pieces) memo.apply(typing.type(piece));
  return memo.text;
}

}  // namespace

void termTyping(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  const std::size_t cuts = size > 0 ? data[at++] % 16 : 0;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < cuts && at < size; ++i) positions.push_back(data[at++]);
  const std::string stream(reinterpret_cast<const char*>(data) + at, size - at);
  for (std::size_t& p : positions) p %= stream.size() + 1;
  std::sort(positions.begin(), positions.end());

  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t p : positions) {
    pieces.push_back(stream.substr(from, p - from));  // empty pieces come too
    from = p;
  }
  pieces.push_back(stream.substr(from));

  std::vector<std::string> bytes;
  for (char c : stream) bytes.emplace_back(1, c);
  const std::string oneByOne = typed(bytes);
  require(typed(pieces) == oneByOne, "typing in pieces differs from typing byte by byte");
  require(typed({stream}) == oneByOne, "typing in one piece differs from typing byte by byte");
}

}  // namespace tovral::fuzz
