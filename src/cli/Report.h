// What a command did, as one JSON object for scripts (--json). The command
// fills it as it runs; main prints it once at the end, alone on standard
// output. Every message for people goes to standard error through tell(),
// which also keeps it in the object, so a script sees the same reasons.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"

namespace tovral::cli {

using Json = nlohmann::ordered_json;

class Report {
 public:
  // The command's own data: "settings", "rows", "records", "log", "diff", ...
  Json& data() { return data_; }
  const Json& data() const { return data_; }
  // The data so far, leaving none: a command made of others (backup,
  // restore) files each one's data under its own name.
  Json takeData();

  // What an action did: its port, how it ended (the last action's ending is
  // the command's), its exchanges and faults, added to those before.
  void noteAction(const std::string& what, const ActionResult& result);
  // How the command ended when no action says it: "file error", "usage error", ...
  void setEnd(const std::string& end) { end_ = end; }
  void setPort(const std::string& port) {
    if (port_.empty()) port_ = port;
  }
  void setFile(const std::string& file) { file_ = file; }
  void addMessage(const std::string& line) { messages_.push_back(line); }
  // "settings read", "table diff", ...
  void setCommand(const std::string& command) { command_ = command; }
  const std::string& command() const { return command_; }
  // Names the part of a command made of others that the actions noted from
  // now on belong to ("settings", "records"); empty for none.
  void setPart(const std::string& part) { part_ = part; }

  // What a command made of others looks at after each one.
  const std::string& end() const { return end_; }
  const std::string& port() const { return port_; }
  int exchanges() const { return exchanges_; }
  // The last action noted, and how many were.
  const std::optional<ActionResult>& lastAction() const { return lastAction_; }
  std::size_t actionCount() const { return actions_.size(); }
  // How many messages were told, and those from index first on.
  std::size_t messageCount() const { return messages_.size(); }
  std::vector<std::string> messagesFrom(std::size_t first) const;

  // The whole object, in the documented order of its fields.
  Json toJson(int exitStatus, double seconds) const;

 private:
  Json data_ = Json::object();
  Json actions_ = Json::array();
  Json faults_ = Json::array();
  Json messages_ = Json::array();
  std::string command_;
  std::string port_;
  std::string end_;
  std::string file_;
  std::string part_;
  int exchanges_ = 0;
  std::optional<ActionResult> lastAction_;
};

// The report of this process: tovral-cli runs one command (a fleet run
// starts one process per port).
Report& report();

// printf to standard error, kept in the report without the program's name.
void tell(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Device and file bytes as JSON text: each byte read as Latin-1, as the
// window shows them, so that any byte comes through and back unchanged.
Json bytesJson(const std::string& bytes);
Json faultJson(const ExchangeFault& fault);

// The report on standard output: ASCII only (everything else as \u escapes,
// so that no byte of the device reaches the terminal raw), one line. False
// with the reason on standard error when standard output cannot take it.
bool printJson(const Json& object);

}  // namespace tovral::cli
