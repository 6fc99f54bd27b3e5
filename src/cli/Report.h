// What a command did, as one JSON object for scripts (--json). The command
// fills it as it runs; main prints it once at the end, alone on standard
// output. Every message for people goes to standard error through tell(),
// which also keeps it in the object, so a script sees the same reasons.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/action/ActionResult.h"

namespace tovral::cli {

using Json = nlohmann::ordered_json;

class Report {
 public:
  // The command's own data: "settings", "rows", "records", "log", "diff", ...
  Json& data() { return data_; }
  const Json& data() const { return data_; }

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
  int exchanges_ = 0;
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
