// What the terminal's send line puts on the wire, without widgets: the text as
// Latin-1 bytes (the bytes the device and the program's ini files use), a
// sentence framed with its checksum on request, and the chosen line end. Also
// the commands sent before (a ring of the last 100) and the saved commands,
// both kept in Tovral.ini with the send line's choices.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tovral {

class IniFile;

enum class LineEnd { None, CR, LF, CRLF };

// "None", "CR", "LF", "CR LF": the captions of the choice and its ini values.
const char* lineEndName(LineEnd end);
std::optional<LineEnd> lineEndFromName(const std::string& name);
const char* lineEndBytes(LineEnd end);

inline constexpr std::size_t kSendTextLimit = 255;  // characters of a text typed

struct SendChoices {
  LineEnd lineEnd = LineEnd::CRLF;
  // A text that starts with "$" and holds no "*" gets "*" and its checksum.
  bool addChecksum = false;
};

struct PreparedSend {
  std::string bytes;    // what goes on the wire; empty when refused
  std::string problem;  // why it is refused, for a message box; empty when not
};

// The text as typed, in UTF-8, turned into what is sent. A text of more than
// 255 characters, a character outside Latin-1 or a text that is not UTF-8 is
// refused (nothing is replaced behind the user's back). An empty text sends
// the line end alone.
PreparedSend prepareSend(const std::string& utf8Text, const SendChoices& choices);

// UTF-8 to Latin-1 bytes; nothing when a character lies outside Latin-1 or the
// text is not UTF-8. Latin-1 bytes back to UTF-8 for the window.
std::optional<std::string> latin1FromUtf8(const std::string& utf8);
std::string utf8FromLatin1(const std::string& latin1);

// The commands sent before (as typed, in Latin-1), oldest first, at most kCapacity; a command sent
// twice in a row is kept once. Walking with older()/newer() starts after the
// newest, and walking past the newest gives back the text that was being
// typed before the walk began.
class TermHistory {
 public:
  static constexpr std::size_t kCapacity = 100;

  void add(const std::string& command);
  const std::vector<std::string>& entries() const { return entries_; }

  // The next older command, or nothing at the oldest (where the walk stays).
  // draft is the text in the line when the walk begins.
  std::optional<std::string> older(const std::string& draft);
  // The next newer command, or the draft after the newest; nothing when no
  // walk is under way.
  std::optional<std::string> newer();
  // True while the walk shows a command, false once it is back at the draft.
  bool walking() const { return position_ < entries_.size(); }
  // Ends a walk (the text was sent or edited).
  void resetWalk() { position_ = entries_.size(); }

  void load(const IniFile& ini);
  // Whole or nothing (IniWriteError when it cannot be stored).
  void save(const std::string& iniPath) const;

 private:
  std::vector<std::string> entries_;
  std::size_t position_ = 0;  // entries_.size() when not walking
  std::string draft_;
};

// The saved commands: kSlots places, each empty or a text (Latin-1, as the
// input box gives it) sent as the send line would send it. Place n (1..9) answers Ctrl+n.
class SavedCommands {
 public:
  static constexpr int kSlots = 9;

  const std::string& at(int slot) const;  // slot 1..kSlots
  void set(int slot, const std::string& text);

  void load(const IniFile& ini);
  void save(const std::string& iniPath) const;

 private:
  std::string slots_[kSlots];
};

// What the terminal shows of what arrives (see TermAnnotate.h), with the send
// line's choices: section "Terminal" of Tovral.ini.
struct TerminalChoices {
  SendChoices send;
  bool hexView = false;
  bool timeStamps = false;
  bool markChecksums = false;
};
TerminalChoices loadTerminalChoices(const IniFile& ini);
void saveTerminalChoices(const std::string& iniPath, const TerminalChoices& choices);

// Section and key names in Tovral.ini.
inline constexpr const char* kTerminalSection = "Terminal";
inline constexpr const char* kHistorySection = "TermHistory";
inline constexpr const char* kSavedSection = "TermCommands";

// A text kept as an ini value exactly: quoted (the ini layer trims blanks),
// with backslash and control bytes escaped (a line break would split the line).
std::string iniValueText(const std::string& bytes);
std::string iniValueBytes(const std::string& value);

}  // namespace tovral
