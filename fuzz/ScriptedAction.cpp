/*
 * Sets up one fuzzed run of a device action and judges what the run left behind. An ActionScene
 * comes first: it writes the two files the action will read and fills the context that leads it to
 * the scripted line, while FuzzPrompts answers its questions from the script. Afterwards the free
 * functions compare the line's exchanges, the memo and the action's result with each other. They
 * report by return value and throw nothing of their own, so the caller decides what counts as a
 * failure.
 */
#include "fuzz/ScriptedAction.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "devsim/Device.h"
#include "fuzz/FuzzTarget.h"

namespace tovral::fuzz {

PromptButton FuzzPrompts::message(const MessageRequest& request) {
  PromptButton answer = request.defaultButton;
  // A box with a single button uses up no answer of the script. Otherwise an odd byte picks the
  // first button and an even one, or a script used up, the last; a middle button is never picked.
  if (request.buttons.size() > 1)
    answer = answers_.next() ? request.buttons.front() : request.buttons.back();
  boxes.push_back({request, answer});
  return answer;
}

namespace {

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  // The flush brings out errors still hidden by buffering, and a failed open shows here too.
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

ActionScene::ActionScene(ScriptedLine& line, FuzzHost& host, FuzzPrompts& prompts,
                         const std::string& localisation)
    : line_(line), context_(owner_, host, &prompts) {
  // Both files are read afresh by the action; they are this run's own.
  context_.port.choice = {0, line.device().linePath(), 9600};
  context_.port.settingsFile = scratchDirectory() + "/Tovral.ini";
  writeFile(context_.port.settingsFile, "[Port]\r\nDataBits=8\r\nParity=0\r\nStopBits=0\r\n");
  context_.captionsFile = scratchDirectory() + "/Vyxstr.ini";
  writeFile(context_.captionsFile, localisation);
  context_.replyTimeoutMs = replyTimeoutMs();
  context_.keepAliveIntervalMs = kFuzzKeepAliveIntervalMs;
}

bool ActionScene::lineGivenBack() {
  return owner_.isFree() && line_.canOpen();
}

// The comma belongs to the match, so that a longer command starting with the same letters is not
// taken for this one.
bool isRequest(const std::string& memoLine, const std::string& command) {
  return memoLine.starts_with("==>$" + command + ",");
}

std::vector<int> acknowledgedWrites(const std::vector<ScriptedExchange>& exchanges,
                                    const std::vector<std::string>& memo) {
  std::vector<int> acknowledged;
  bool lastAcknowledged = false;
  for (const ScriptedExchange& exchange : exchanges) {
    unsigned address = 0;
    if (std::sscanf(exchange.request.c_str(), "$REE,%x,", &address) != 1) continue;
    // Only writes reach this line, so the flag still speaks of the last write when the loop ends.
    // The cut keeps bytes 0 to 254 of a scripted reply: an "OK" whose K is byte 255 does not
    // count.
    lastAcknowledged =
        exchange.deviceAnswered
            ? address < static_cast<unsigned>(devsim::kMemorySize)
            : exchange.reply && endsLine(*exchange.reply) &&
                  exchange.reply->substr(0, kReplyCapacity).find("OK") != std::string::npos;
    if (lastAcknowledged) acknowledged.push_back(static_cast<int>(address));
  }
  const auto lastShown = std::find_if(
      memo.rbegin(), memo.rend(), [](const std::string& line) { return isRequest(line, "REE"); });
  // On a reverse iterator, one step back is the memo line after the request. When the request is
  // the memo's last line there is none, hence the test against rbegin().
  const bool lastAnsweredInTime =
      lastShown != memo.rend() && lastShown != memo.rbegin() && (lastShown - 1)->starts_with("<==");
  // The flag is set only when the last write was added, so there is an element to remove.
  if (lastAcknowledged && !lastAnsweredInTime) acknowledged.pop_back();
  return acknowledged;
}

MemoEnding memoEnding(const std::vector<std::string>& memo) {
  MemoEnding ending;
  if (memo.empty()) return ending;
  ending.summary = memo.back();
  std::size_t before = memo.size() - 1;
  if (before > 0 && memo[before - 1].starts_with("Written before the fault: "))
    ending.writtenBefore = memo[--before];
  if (before > 0) ending.verdict = memo[before - 1];
  return ending;
}

namespace {

// How the summary of each kind starts, as the user reads it.
std::string summaryStart(ActionKind kind) {
  switch (kind) {
    case ActionKind::GeneralSettings:
      return "General settings: ";
    case ActionKind::CommandTable:
      return "Command table: ";
    case ActionKind::EventTable:
      return "Event table: ";
    case ActionKind::Records:
      return "Records: ";
    case ActionKind::LogDownload:
      return "Log download: ";
    case ActionKind::Terminal:
      return "Terminal: ";
  }
  return "?";
}

std::string counted(std::size_t n, const std::string& one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

}  // namespace

std::string summaryDisagreement(const std::string& summary, const ActionResult& result) {
  const std::string start = summaryStart(result.kind);
  if (!summary.starts_with(start) || !summary.ends_with("."))
    return "the memo ends on \"" + summary + "\", not a summary \"" + start + "...\"";
  const std::string told = summary.substr(start.size());
  if (result.end == ActionEnd::Done) {
    // The space or comma after the name keeps a longer word with the same beginning from matching.
    for (ActionEnd other : {ActionEnd::Cancelled, ActionEnd::PortUnavailable, ActionEnd::ReadFault,
                            ActionEnd::WriteFault, ActionEnd::FileError, ActionEnd::Stopped})
      if (told.starts_with(actionEndName(other) + " ") ||
          told.starts_with(actionEndName(other) + ","))
        return "a done action sums up as " + actionEndName(other) + ": \"" + summary + "\"";
  } else {
    std::string end = actionEndName(result.end);
    if (!told.starts_with(end)) return "the summary does not say " + end + ": \"" + summary + "\"";
    const bool fault = result.end == ActionEnd::ReadFault || result.end == ActionEnd::WriteFault;
    // The reason must close the bracket but need not open it, so other text may stand before it.
    // An empty reason is not asked for.
    if (fault && !result.fault.why.empty() &&
        !(told.starts_with(end + " (") && told.find(result.fault.why + "), ") != std::string::npos))
      return "the summary does not say why the " + end + " was: \"" + summary + "\"";
  }
  // The leading space keeps 2 exchanges from being found within "12 exchanges in ".
  const std::string exchanges =
      " " + counted(static_cast<std::size_t>(result.exchanges), "exchange") + " in ";
  if (summary.find(exchanges) == std::string::npos)
    return "the summary does not count the " + std::to_string(result.exchanges) + " exchanges: \"" +
           summary + "\"";
  const std::string faults =
      result.faults.empty() ? ", no faults." : ", " + counted(result.faults.size(), "fault") + ".";
  if (!summary.ends_with(faults))
    return "the summary does not count the " + std::to_string(result.faults.size()) +
           " faults: \"" + summary + "\"";
  return "";
}

bool keepAlivesOnlyWhileEditing(const std::vector<std::string>& receivedLines) {
  // The list's size stands for no write, which no index exceeds. For "$RLE,...", "1", "$REE,..."
  // the bounds are 0 and 2, and the "1" at index 1 passes.
  std::size_t lastRead = 0, firstWrite = receivedLines.size();
  bool read = false;
  for (std::size_t i = 0; i < receivedLines.size(); ++i) {
    if (receivedLines[i].starts_with("$RLE,")) {
      lastRead = i;
      read = true;
    }
    if (receivedLines[i].starts_with("$REE,") && firstWrite == receivedLines.size()) firstWrite = i;
  }
  for (std::size_t i = 0; i < receivedLines.size(); ++i)
    if (receivedLines[i] == "1" && ((read && i < lastRead) || i > firstWrite)) return false;
  return true;
}

}  // namespace tovral::fuzz
