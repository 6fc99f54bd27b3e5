// The one seam for every modal question the program asks: message boxes, file
// dialogs and the input box. The program installs a Qt implementation at
// start-up; tests install a scripted one, so no test ever waits on a human.
// Texts here are display texts in UTF-8; file names are paths as bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovral {

enum class PromptIcon { None, Information, Warning, Error, Question };

// Buttons a message box offers; the answer is one of them.
enum class PromptButton { Ok, Cancel, Yes, No };

struct MessageRequest {
  PromptIcon icon = PromptIcon::None;
  std::string title;
  std::string text;
  std::string detail;  // shown beneath the text; empty for none
  std::vector<PromptButton> buttons{PromptButton::Ok};
  PromptButton defaultButton = PromptButton::Ok;
  bool beep = false;  // sound the system beep before showing the box
};

struct FileRequest {
  bool save = false;          // save dialog, else open dialog
  std::string filter;         // "Text files|*.txt", pairs of description|pattern
  std::string defaultSuffix;  // "txt", without the dot
  std::string directory;      // initial directory, "." for the working directory
  std::string initialName;    // initial file name, may be "*.gcf"
  bool confirmOverwrite = false;
  bool folder = false;  // choose a folder (directory is where it starts), not a file
};

class Prompts {
 public:
  virtual ~Prompts() = default;
  // Shows a message box and returns the button chosen. A box closed without
  // choosing returns the cancelling button (Cancel or No), else the default.
  virtual PromptButton message(const MessageRequest& request) = 0;
  // Returns the chosen path, or nothing when the user cancels.
  virtual std::optional<std::string> fileName(const FileRequest& request) = 0;
  // Returns the text entered as bytes (Latin-1), or nothing when the user cancels.
  virtual std::optional<std::string> inputText(const std::string& caption,
                                               const std::string& prompt,
                                               const std::string& initial) = 0;
};

// The installed implementation. Must be set before any prompt is asked.
Prompts& prompts();
// Installs an implementation (not owned); returns the previous one.
Prompts* setPrompts(Prompts* implementation);

// The application's title as the standard error box shows it: the program
// file's name without directory and without everything from its first ".",
// every letter after the first in lower case.
std::string applicationTitle(const std::string& programPath);
// The title the running program uses, set once at start-up.
const std::string& applicationTitle();
void setApplicationTitle(const std::string& title);

// The application's standard error box: error icon, OK, the application's
// title, and a full stop added when the last character sorts above ".".
void showStandardError(const std::string& message);
std::string standardErrorText(const std::string& message);

}  // namespace tovral
