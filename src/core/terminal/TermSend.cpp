/*
 * Text to be sent passes through prepareSend, which converts it to Latin-1, checks its length,
 * optionally adds a checksum and appends the line end; a refusal leaves the bytes empty and fills
 * in the problem instead. TermHistory and SavedCommands hold command texts in memory and exchange
 * them with the ini file through iniValueText and iniValueBytes, which must stay inverse to each
 * other apart from the quotes. The walk through the history rests on one index, which has to be
 * reset whenever the list changes. Line ends are stored by name, so the names are a file format as
 * well as captions.
 */
#include "core/terminal/TermSend.h"

#include <cstdio>

#include "core/files/IniFile.h"
#include "core/files/IniStore.h"
#include "core/protocol/Hex.h"
#include "core/protocol/Sentence.h"

namespace tovral {

const char* lineEndName(LineEnd end) {
  switch (end) {
    case LineEnd::None:
      return "None";
    case LineEnd::CR:
      return "CR";
    case LineEnd::LF:
      return "LF";
    case LineEnd::CRLF:
      return "CR LF";
  }
  // Reached only by a value outside the enumeration; lineEndBytes falls back to the same line end,
  // so name and bytes agree.
  return "CR LF";
}

std::optional<LineEnd> lineEndFromName(const std::string& name) {
  for (LineEnd end : {LineEnd::None, LineEnd::CR, LineEnd::LF, LineEnd::CRLF})
    if (name == lineEndName(end)) return end;
  return std::nullopt;
}

const char* lineEndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::None:
      return "";
    case LineEnd::CR:
      return "\r";
    case LineEnd::LF:
      return "\n";
    case LineEnd::CRLF:
      return "\r\n";
  }
  return "\r\n";
}

std::optional<std::string> latin1FromUtf8(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      continue;
    }
    // Latin-1 beyond ASCII is two bytes in UTF-8, lead byte C2 or C3; any
    // other lead is a character Latin-1 lacks, or no UTF-8 at all.
    if ((byte != 0xC2 && byte != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // The lead byte gives the top two bits and the next byte the low six: C3 A9 becomes 0xC0 |
    // 0x29 = E9. Since only C2 and C3 get here, the result lies in 80..FF and fits one byte.
    out += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
    ++i;
  }
  return out;
}

std::string utf8FromLatin1(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

PreparedSend prepareSend(const std::string& utf8Text, const SendChoices& choices) {
  PreparedSend out;
  const std::optional<std::string> bytes = latin1FromUtf8(utf8Text);
  if (!bytes) {
    out.problem =
        "The command holds a character that the line cannot carry: only Latin-1 characters can "
        "be sent. Nothing was sent.";
    return out;
  }
  // Counted after the conversion, where one byte is one character; the checksum and line end come
  // later and may take the bytes sent past the limit.
  if (bytes->size() > kSendTextLimit) {
    out.problem = "The command is " + std::to_string(bytes->size()) + " characters long; at most " +
                  std::to_string(kSendTextLimit) + " can be sent at once. Nothing was sent.";
    return out;
  }
  std::string text = *bytes;
  // Only a sentence without a checksum of its own is framed: one the user
  // wrote with "*" goes as written, a wrong sum included, for trying the device.
  if (choices.addChecksum && !text.empty() && text.front() == '$' &&
      text.find('*') == std::string::npos) {
    // The leading "$" is left out of what frameSentence is given.
    text = frameSentence(text.substr(1));
    text.resize(text.size() - 2);  // frameSentence's CR LF; the chosen end follows
  }
  out.bytes = text + lineEndBytes(choices.lineEnd);
  return out;
}

void TermHistory::add(const std::string& command) {
  if (command.empty()) return;
  // Only neighbours are compared, so A, B, A stays three entries.
  if (entries_.empty() || entries_.back() != command) entries_.push_back(command);
  // One call adds at most one entry, so dropping a single oldest one is enough to keep the limit.
  // The reset after it is needed because the old index no longer fits the changed list.
  if (entries_.size() > kCapacity) entries_.erase(entries_.begin());
  resetWalk();
}

std::optional<std::string> TermHistory::older(const std::string& draft) {
  if (entries_.empty()) return std::nullopt;
  // The draft is stored only when a walk begins; later calls ignore the argument, which by then
  // may be a recalled command. With entries A and B, the calls return B, then A, then nothing,
  // with the index staying at 0.
  if (position_ >= entries_.size()) {
    position_ = entries_.size();
    draft_ = draft;
  }
  if (position_ == 0) return std::nullopt;
  return entries_[--position_];
}

std::optional<std::string> TermHistory::newer() {
  if (position_ >= entries_.size()) return std::nullopt;
  ++position_;
  if (position_ == entries_.size()) return draft_;
  return entries_[position_];
}

void TermHistory::load(const IniFile& ini) {
  entries_.clear();
  const int count = ini.readInteger(kHistorySection, "Count", 0);
  // Both bounds matter: a Count that is too large still ends at kCapacity, and a negative one
  // reads nothing. Missing numbers, empty entries and overlong ones are skipped, so the entries
  // close up and may be fewer than Count.
  for (int i = 1; i <= count && i <= static_cast<int>(kCapacity); ++i) {
    const std::string key = std::to_string(i);
    if (!ini.keyExists(kHistorySection, key)) continue;
    const std::string entry = iniValueBytes(ini.readString(kHistorySection, key, ""));
    if (!entry.empty() && entry.size() <= kSendTextLimit) entries_.push_back(entry);
  }
  resetWalk();
}

void TermHistory::save(const std::string& iniPath) const {
  writeIniWhole(iniPath, [&](IniFile& file) {
    // load() reads no key above Count, so it has to match the entries numbered from 1 below.
    file.writeInteger(kHistorySection, "Count", static_cast<int>(entries_.size()));
    for (std::size_t i = 0; i < entries_.size(); ++i)
      file.writeString(kHistorySection, std::to_string(i + 1), iniValueText(entries_[i]));
  });
}

const std::string& SavedCommands::at(int slot) const {
  // The function returns a reference, so an empty string that outlives the call is needed for a
  // slot out of range.
  static const std::string none;
  return slot >= 1 && slot <= kSlots ? slots_[slot - 1] : none;
}

void SavedCommands::set(int slot, const std::string& text) {
  // Keeps one character more than may be sent: a longer text is cut to 256, still over the limit
  // of 255, so prepareSend refuses it instead of passing a shortened command as complete.
  if (slot >= 1 && slot <= kSlots) slots_[slot - 1] = text.substr(0, kSendTextLimit + 1);
}

void SavedCommands::load(const IniFile& ini) {
  // A missing key reads as empty and so clears its slot; nothing from before the load remains.
  for (int slot = 1; slot <= kSlots; ++slot)
    set(slot, iniValueBytes(ini.readString(kSavedSection, std::to_string(slot), "")));
}

void SavedCommands::save(const std::string& iniPath) const {
  writeIniWhole(iniPath, [&](IniFile& file) {
    for (int slot = 1; slot <= kSlots; ++slot)
      file.writeString(kSavedSection, std::to_string(slot), iniValueText(at(slot)));
  });
}

TerminalChoices loadTerminalChoices(const IniFile& ini) {
  TerminalChoices choices;
  // A missing or unknown name falls back to CR LF.
  choices.send.lineEnd =
      lineEndFromName(ini.readString(kTerminalSection, "LineEnd", "")).value_or(LineEnd::CRLF);
  choices.send.addChecksum = ini.readInteger(kTerminalSection, "AddChecksum", 0) != 0;
  choices.hexView = ini.readInteger(kTerminalSection, "HexView", 0) != 0;
  choices.timeStamps = ini.readInteger(kTerminalSection, "TimeStamps", 0) != 0;
  choices.markChecksums = ini.readInteger(kTerminalSection, "MarkChecksums", 0) != 0;
  return choices;
}

void saveTerminalChoices(const std::string& iniPath, const TerminalChoices& choices) {
  writeIniWhole(iniPath, [&](IniFile& file) {
    file.writeString(kTerminalSection, "LineEnd", lineEndName(choices.send.lineEnd));
    file.writeInteger(kTerminalSection, "AddChecksum", choices.send.addChecksum ? 1 : 0);
    file.writeInteger(kTerminalSection, "HexView", choices.hexView ? 1 : 0);
    file.writeInteger(kTerminalSection, "TimeStamps", choices.timeStamps ? 1 : 0);
    file.writeInteger(kTerminalSection, "MarkChecksums", choices.markChecksums ? 1 : 0);
  });
}

std::string iniValueText(const std::string& bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Room for the backslash, the "x", two digits and the terminating null: a line feed becomes
      // \x0A.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Expects the value without its surrounding quotes, which are not removed here. A backslash that
// starts neither escape is kept as it stands.
std::string iniValueBytes(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') {
      out += '\\';
      // Both backslashes are consumed together; otherwise the second one in \\x0D would be read as
      // the start of an escape and turn literal text into a carriage return.
      ++i;
    } else if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x' &&
               hexDigitValue(value[i + 2]) >= 0 && hexDigitValue(value[i + 3]) >= 0) {
      out += static_cast<char>(hexDigitValue(value[i + 2]) * 16 + hexDigitValue(value[i + 3]));
      i += 3;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace tovral
