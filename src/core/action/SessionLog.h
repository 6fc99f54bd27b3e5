// The session log: what every device action did on the line, kept on disk for
// later. Each action writes its name and port when it takes the line, every
// memo line of its exchanges (sentences sent "==>", replies "<==", as bytes),
// and its summary line when it ends; the terminal writes the bytes it
// receives and the commands it sends. Each record is one text line,
// "hh:mm:ss.zzz  text", control bytes escaped as "\xNN" (escapeBytes), so
// that the file stays text whatever the line carried.
//
// The file is "tovral-YYYY-MM-DD.log" (the local date of the record) in the
// folder chosen, appended to. No file grows past the size limit: when the next
// record would pass it, the file becomes ".1" (".1" becomes ".2", and so on;
// the oldest, ".3", goes) and a new one is begun.
//
// The log never stops an action. A folder that is missing or read-only, or a
// log path that is not a regular file, gives one message per action and the
// action goes on without the log; a full disk (ENOSPC, EFBIG) does the same
// from that record on. The caller shows the message where its memo lines go:
// every call that writes returns it, empty when all is well.
//
// Any thread: the terminal and the log download write from their workers.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/action/ActionHost.h"
#include "core/files/IniFile.h"

namespace tovral {

// Tovral.ini, section "SessionLog": "Keep" (0 or 1, off when missing),
// "Folder" (empty: the working directory) and "MaxBytes" (per file).
inline constexpr const char* kSessionLogSection = "SessionLog";
inline constexpr const char* kSessionLogKeepKey = "Keep";
inline constexpr const char* kSessionLogFolderKey = "Folder";
inline constexpr const char* kSessionLogMaxBytesKey = "MaxBytes";

struct SessionLogSettings {
  static constexpr std::uint64_t kDefaultMaxBytes = 10 * 1024 * 1024;
  // Below this a file would hold hardly an exchange; a smaller value is raised to it.
  static constexpr std::uint64_t kMinMaxBytes = 1024;
  static constexpr int kRotatedFiles = 3;

  bool keep = false;
  std::string folder;
  std::uint64_t maxBytes = kDefaultMaxBytes;
};

SessionLogSettings readSessionLogSettings(const IniFile& settings);
void storeSessionLogSettings(IniFile& settings, const SessionLogSettings& log);

// "hh:mm:ss.zzz" of a moment, local time.
std::string clockText(std::chrono::system_clock::time_point at);

class SessionLog {
 public:
  using Clock = std::chrono::system_clock;

  SessionLog() = default;
  ~SessionLog();
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  // Taken at the next actionStarted; an action under way keeps the old ones.
  void configure(const SessionLogSettings& settings);
  SessionLogSettings settings() const;

  // An action has taken the line: opens the day's file and writes
  // "=== Start: <name> on <port>". Clears the failure of the last action, so
  // that a folder put right is used again.
  std::string actionStarted(const std::string& name, const std::string& port);
  // One memo line of the action, as bytes.
  std::string memoLine(const std::string& bytes);
  // The terminal: bytes as they came, and a command as it went.
  std::string received(const std::string& bytes, Clock::time_point at = Clock::now());
  std::string sent(const std::string& bytes);
  // The line went away: says so and closes the file; a later record opens it again.
  std::string lineClosed(const std::string& why);
  // "=== End: <summary>", then the file is closed. Nothing when no action is under way.
  std::string actionEnded(const std::string& summary);

  // True from actionStarted to actionEnded while the settings keep a log.
  bool active() const;
  // The file the next record goes to (for today).
  std::string currentPath() const;

 private:
  std::string write(const std::string& text, Clock::time_point at);
  std::string fail(const std::string& path, const std::string& what, int error);
  bool rotate(const std::string& path);
  void closeFile();

  mutable std::mutex mutex_;
  SessionLogSettings next_;
  SessionLogSettings settings_;  // of the action under way
  bool active_ = false;
  bool failed_ = false;  // said once; nothing more is written until the next action
  int fd_ = -1;
  std::string openPath_;
};

// What an action's exchanges report, passed on to the window (or whatever
// stands in for it) and each memo line written to the session log as well.
// A message of the log goes to the memo through the same host.
class SessionLogHost : public ActionHost {
 public:
  SessionLogHost(ActionHost& inner, SessionLog* log) : inner_(inner), log_(log) {}

  void addMemoLine(const std::string& bytes) override;
  void addMemoLines(const std::vector<std::string>& lines) override;
  void setGaugeMaximum(int maximum) override { inner_.setGaugeMaximum(maximum); }
  void setGaugePosition(int position) override { inner_.setGaugePosition(position); }
  void showProgress(const std::string& text) override { inner_.showProgress(text); }
  void exchanged() override { inner_.exchanged(); }
  void clearMemo() override { inner_.clearMemo(); }
  void setStatusText(const std::string& text) override { inner_.setStatusText(text); }
  void SetActionsEnabled(bool enabled) override { inner_.SetActionsEnabled(enabled); }
  void setTerminalButtonEnabled(bool enabled) override { inner_.setTerminalButtonEnabled(enabled); }
  void pause(int milliseconds) override { inner_.pause(milliseconds); }

 private:
  ActionHost& inner_;
  SessionLog* log_;
};

}  // namespace tovral
