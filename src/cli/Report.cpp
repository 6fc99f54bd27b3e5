/*
 * Gathers what a command did into one process-wide object and renders it as JSON. Actions, faults
 * and messages pile up while the command runs; toJson copies them, so whatever is noted later is
 * absent from its result. Text given to tell goes to standard error first, then line by line into
 * the same report.
 */
#include "cli/Report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/files/FileStore.h"

namespace tovral::cli {

namespace {
constexpr const char* kProgramPrefix = "tovral-cli: ";
}

void Report::noteAction(const std::string& what, const ActionResult& result) {
  // Keeps the first port that is not empty, whereas the ending below is replaced by each action.
  setPort(result.port);
  end_ = actionEndName(result.end);
  exchanges_ += result.exchanges;
  for (const ExchangeFault& f : result.faults) faults_.push_back(faultJson(f));
  lastAction_ = result;
  Json action = Json::object();
  if (!part_.empty()) action["part"] = part_;
  action["what"] = what;
  action["end"] = end_;
  action["exchanges"] = result.exchanges;
  // A stopped action carries a fault only when an address was recorded; a negative one means none.
  if (result.end == ActionEnd::ReadFault || result.end == ActionEnd::WriteFault ||
      (result.end == ActionEnd::Stopped && result.fault.address >= 0))
    action["fault"] = faultJson(result.fault);
  if (result.end == ActionEnd::FileError) {
    action["file"] = result.file;
    action["file_error"] = result.fileReason;
  }
  // Confirmed bytes alone are enough, so an action that wrote nothing can report bytes_written as
  // 0.
  if (!result.written.empty() || !result.confirmed.empty()) {
    action["bytes_written"] = result.written.size();
    action["bytes_changed"] = result.changed.size();
  }
  actions_.push_back(std::move(action));
}

Json Report::takeData() {
  Json taken = std::move(data_);
  // The move leaves data_ unspecified, so it must be made an empty object again before reuse.
  data_ = Json::object();
  return taken;
}

std::vector<std::string> Report::messagesFrom(std::size_t first) const {
  std::vector<std::string> lines;
  for (std::size_t i = first; i < messages_.size(); ++i) lines.push_back(messages_[i]);
  return lines;
}

Json Report::toJson(int exitStatus, double seconds) const {
  Json out = Json::object();
  out["command"] = command_;
  out["port"] = port_.empty() ? Json(nullptr) : Json(port_);
  out["end"] = end_.empty() ? (exitStatus == 0 ? "done" : "failed") : end_;
  out["exit_status"] = exitStatus;
  // Rounds to milliseconds: 1.2346 becomes 1235.1, is cut to 1235 and gives 1.235.
  out["seconds"] = static_cast<double>(static_cast<long long>(seconds * 1000 + 0.5)) / 1000;
  out["exchanges"] = exchanges_;
  out["faults"] = faults_;
  out["file"] = file_.empty() ? Json(nullptr) : Json(file_);
  out["actions"] = actions_;
  out["messages"] = messages_;
  // Comes last, so a data key equal to a fixed field replaces its value.
  for (const auto& [key, value] : data_.items()) out[key] = value;
  return out;
}

Report& report() {
  static Report theReport;
  return theReport;
}

void tell(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the untruncated length: for 5000 bytes n is 5000, but the buffer holds 4095.
  std::string text(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
  std::fputs(text.c_str(), stderr);
  // One message a line, without the program's name that begins most of them.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.rfind(kProgramPrefix, 0) == 0) line.erase(0, std::strlen(kProgramPrefix));
    if (!line.empty()) report().addMessage(line);
    start = end + 1;
  }
}

Json bytesJson(const std::string& bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      // Two-byte UTF-8: 0xE9 becomes 0xC3 0xA9.
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

Json faultJson(const ExchangeFault& fault) {
  Json f = Json::object();
  f["address"] = fault.address >= 0 ? Json(fault.address) : Json(nullptr);
  f["record"] = fault.record >= 0 ? Json(fault.record) : Json(nullptr);
  f["why"] = bytesJson(fault.why);
  return f;
}

bool printJson(const Json& object) {
  // Messages may hold invalid UTF-8, on which dump would throw without the replace handler.
  const std::string text =
      object.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  if (writeAll(STDOUT_FILENO, text)) return true;
  std::fprintf(stderr, "tovral-cli: cannot write the JSON report to standard output: %s\n",
               std::strerror(errno));
  return false;
}

}  // namespace tovral::cli
