// The command and event table actions on a real pseudo-terminal, every reply
// taken from the input (see ScriptedLine.h), with an editor that toggles
// cells as the dialog does and confirms or cancels as scripted. Properties:
//   - the device hears only reads and writes of the table's rows, in row
//     order: nothing outside the table is ever written;
//   - the editor gets each row as its reply said, zero for rows not read;
//   - every write carries the confirmed byte, so bits the grid does not show
//     reach the device as they were read;
//   - the action ends as prescribed, "Ok" only when every row was written with
//     what the editor confirmed, and gives the line back;
//   - the line stays taken while the editor has the rows, and the device gets
//     the keep-alive then and only then;
//   - the result agrees with the memo and the wire: it ends Done exactly when
//     the memo's verdict, the line before its summary, is "Ok", names the row
//     that failed, holds the rows as read and as confirmed, and its writes
//     are the addresses of the $REE the device acknowledged, in order;
//   - the memo ends with one summary line that names the end (and the fault)
//     and counts the exchanges and faults as the result does, after a failed
//     write batch preceded by the count of the bytes the device took.
//
// Input: field 0 is [flags][5 caption bytes][Ignore? answer][confirm answer]
// [column, row]...; flags bit 0 picks the command table (else events), bit 1
// has the editor scribble on the rows' addresses and names as well; caption
// bit i (from the lowest of the first byte) gives entry i + 1 its caption.
// The further fields are the replies, 0x1F alone leaving one to the device.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/action/ActionFrame.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "core/config/TableConfigFlow.h"
#include "core/protocol/ByteExchange.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScriptedAction.h"
#include "fuzz/ScriptedLine.h"

namespace tovral::fuzz {

namespace {

struct TableScript {
  int mode = kCommandMode;
  bool scribble = false;
  std::vector<bool> captioned;  // per built-in entry
  // Each answer is its own question's: the Ignore? answer is left unused
  // when the read batch holds.
  std::string ignoreAnswer, confirmAnswer;
  std::vector<std::pair<int, int>> toggles;  // column, row as the grid counts
};

TableScript tableScript(const std::string& field) {
  auto byteAt = [&](std::size_t i, unsigned fallback) {
    return i < field.size() ? static_cast<unsigned char>(field[i]) : fallback;
  };
  TableScript s;
  const unsigned flags = byteAt(0, 1);
  s.mode = flags & 1 ? kCommandMode : kEventMode;
  s.scribble = (flags & 2) != 0;
  for (std::size_t i = 0; i < 40; ++i)
    s.captioned.push_back((byteAt(1 + i / 8, 0xFF) >> i % 8) & 1);
  s.ignoreAnswer = std::string(1, static_cast<char>(byteAt(6, 0)));
  s.confirmAnswer = std::string(1, static_cast<char>(byteAt(7, 1)));
  for (std::size_t i = 8; i + 1 < field.size(); i += 2)
    s.toggles.emplace_back(byteAt(i, 0) % 7, byteAt(i + 1, 0) % 40);
  return s;
}

class FuzzTableEditor : public TableEditor {
 public:
  FuzzTableEditor(const TableScript& script, ScriptedAnswers& answers, ScriptedLine& line,
                  ActionScene& scene)
      : script_(script), answers_(answers), line_(line), scene_(scene) {}

  bool edit(TableRows& rows) override {
    given = rows;
    lineHeld = scene_.lineOwner().holds(LineUse::Configuration);
    keepAliveHeard = line_.waitForKeepAlive(line_.keepAlivesHeard(), kKeepAliveWaitMs);
    for (const auto& [column, row] : script_.toggles) toggleCell(rows, column, row);
    confirmedValues = rows.RowValues;
    if (script_.scribble) {
      // Whatever else an editor does to the rows, only their values count.
      rows.RowAddresses.fill(0x40);
      rows.RowNames.assign(40, "SCRIBBLED");
    }
    confirmed = answers_.next();
    return confirmed;
  }

  std::optional<TableRows> given;
  std::array<std::uint8_t, kRowSlots> confirmedValues{};
  bool confirmed = false;
  bool lineHeld = false;
  bool keepAliveHeard = false;

 private:
  const TableScript& script_;
  ScriptedAnswers& answers_;
  ScriptedLine& line_;
  ActionScene& scene_;
};

std::string localisationFor(const TableScript& s) {
  std::string ini = "[Commands]\r\n";
  for (std::size_t i = 0; i < CommandTable.size(); ++i)
    if (s.captioned[i])
      ini += "L" + std::to_string(i + 1) + "=Command " + std::to_string(i + 1) + "\r\n";
  ini += "[Events]\r\n";
  for (std::size_t i = 0; i < EventTable.size(); ++i)
    if (s.captioned[i])
      ini += "L" + std::to_string(i + 1) + "=Event " + std::to_string(i + 1) + "\r\n";
  return ini;
}

// A request line as the device heard it: command, address and, for a
// write, the value; false for any line the program does not send.
bool parseRequest(const std::string& line, std::string& command, int& address, int& value) {
  unsigned a = 0, v = 0;
  if (std::sscanf(line.c_str(), "$RLE,%x*", &a) == 1) {
    command = "RLE";
    address = static_cast<int>(a);
    return line + "\r\n" == readRequest(address, 2);
  }
  if (std::sscanf(line.c_str(), "$REE,%x,%x*", &a, &v) == 2) {
    command = "REE";
    address = static_cast<int>(a);
    value = static_cast<int>(v);
    return v <= 0xFF && line + "\r\n" == writeRequest(address, static_cast<std::uint8_t>(v), 2);
  }
  return false;
}

}  // namespace

void tableFlow(const std::uint8_t* data, std::size_t size) {
  const Script script = parseScript(data, size, 2 * kRowSlots + 2);
  const TableScript s = tableScript(script.answers);
  ScriptedAnswers ignoreAnswer(s.ignoreAnswer), confirmAnswer(s.confirmAnswer);
  ScriptedLine line(script.replies, nullptr, true);
  FuzzHost host;
  FuzzPrompts prompts(ignoreAnswer);
  ActionScene scene(line, host, prompts, localisationFor(s));
  FuzzTableEditor editor(s, confirmAnswer, line, scene);
  const ActionResult result = runTableConfig(scene.context(), editor, s.mode);
  require(scene.lineGivenBack(), "the line was not given back");
  require(keepAlivesOnlyWhileEditing(line.device().receivedLines()),
          "the keep-alive went out while no editor had the rows");

  // The rows: the built-in entries with a caption, in table order.
  std::vector<int> rows;
  const auto table = builtInTable(s.mode);
  for (std::size_t i = 0; i < table.size(); ++i)
    if (s.captioned[i]) rows.push_back(table[i].address);
  const std::uint8_t shown = isCommandMode(s.mode) ? 0x1F : 0x0F;

  // What the device heard.
  std::size_t reads = 0, writes = 0;
  std::map<int, int> written;
  for (const ScriptedExchange& exchange : line.exchanges()) {
    std::string command;
    int address = -1, value = -1;
    require(parseRequest(exchange.request, command, address, value),
            "the device heard \"" + exchange.request + "\"");
    if (command == "RLE") {
      require(writes == 0, "a read after a write");
      require(reads < rows.size() && address == rows[reads],
              "read " + std::to_string(reads) + " is of address " + std::to_string(address));
      ++reads;
    } else {
      require(writes < rows.size() && address == rows[writes],
              "write " + std::to_string(writes) + " is to address " + std::to_string(address));
      require(editor.confirmed, "a write without the editor's confirmation");
      require(value == editor.confirmedValues[writes],
              "row " + std::to_string(writes + 1) + " was written other than confirmed");
      written[address] = value;
      ++writes;
    }
  }

  // What the read batch gave the editor, after what the memo shows.
  std::array<std::uint8_t, kRowSlots> expected{};
  std::size_t row = 0;
  bool readFailed = false;
  for (std::size_t i = 0; i < host.memo.size() && !readFailed; ++i) {
    if (!isRequest(host.memo[i], "RLE")) continue;
    std::uint8_t value = 0;
    const bool replied = i + 1 < host.memo.size() && host.memo[i + 1].starts_with("<==");
    if (replied && parseReadReply(host.memo[i + 1].substr(3), value)) {
      require(row < rows.size(), "more rows read than the table has");
      expected[row++] = value;
    } else {
      readFailed = true;
    }
  }
  const bool askedIgnore = !prompts.boxes.empty();
  require(prompts.boxes.size() <= 1, "more than one box");
  require(askedIgnore == readFailed, "the Ignore? question does not match the read batch");
  if (askedIgnore)
    require(prompts.boxes[0].request.text == "Communication fault!\nIgnore?", "an unexpected box");

  // Every way of ending sums the action up, the verdict before it.
  require(!host.memo.empty(), "the memo shows nothing, not even a summary");
  const MemoEnding ending = memoEnding(host.memo);
  const std::string& last = ending.verdict;
  const bool readIgnored = askedIgnore && prompts.boxes[0].answer == PromptButton::Ok;

  // The result, against the memo and the wire.
  const ActionEnd end = askedIgnore && !readIgnored ? ActionEnd::ReadFault
                        : !editor.confirmed         ? ActionEnd::Cancelled
                        : last == "Ok"              ? ActionEnd::Done
                                                    : ActionEnd::WriteFault;
  require(result.end == end, "the result says " + actionEndName(result.end) +
                                 " where the memo shows " + actionEndName(end) + " (\"" + last +
                                 "\")");
  require(
      result.kind == (isCommandMode(s.mode) ? ActionKind::CommandTable : ActionKind::EventTable),
      "the result names another action");
  const std::string summaryProblem = summaryDisagreement(ending.summary, result);
  require(summaryProblem.empty(), summaryProblem);
  // After a failed write batch, and only then, the memo says what the device took.
  const std::string writtenBefore =
      "Written before the fault: " + std::to_string(result.written.size()) +
      (result.written.size() == 1 ? " byte of " : " bytes of ") + std::to_string(rows.size()) +
      " (";
  require(end == ActionEnd::WriteFault ? ending.writtenBefore.starts_with(writtenBefore)
                                       : ending.writtenBefore.empty(),
          "after a " + actionEndName(end) + " the memo says \"" + ending.writtenBefore + "\"");
  require(result.readComplete == !readFailed && result.readIgnored == readIgnored,
          "the result tells the read batch other than the memo");
  std::size_t requestsShown = 0;
  int lastWriteShown = -1;
  for (const std::string& memoLine : host.memo) {
    unsigned address = 0;
    if (isRequest(memoLine, "RLE")) ++requestsShown;
    if (isRequest(memoLine, "REE") && std::sscanf(memoLine.c_str(), "==>$REE,%x,", &address) == 1) {
      ++requestsShown;
      lastWriteShown = static_cast<int>(address);
    }
  }
  require(result.exchanges == static_cast<int>(requestsShown) &&
              host.exchangesEnded == result.exchanges,
          "the result counts " + std::to_string(result.exchanges) + " exchanges, the host " +
              std::to_string(host.exchangesEnded) + ", the memo shows " +
              std::to_string(requestsShown));
  if (end == ActionEnd::ReadFault)
    require(row < rows.size() && result.fault.address == rows[row],
            "the read fault is not placed at the row that failed");
  if (end == ActionEnd::WriteFault)
    require(result.fault.address == lastWriteShown,
            "the write fault is not placed at the last write");
  MemoryBytes read;
  for (std::size_t r = 0; r < row; ++r) read[rows[r]] = expected[r];
  require(result.read == read, "the result holds other bytes read than the replies gave");
  require(result.written == acknowledgedWrites(line.exchanges(), host.memo),
          "the result's writes are not the writes the device acknowledged");
  std::vector<int> changed;
  for (int address : result.written)
    if (!read.contains(address) || read[address] != written[address]) changed.push_back(address);
  require(result.changed == changed,
          "the result's changed bytes are not the writes that differ from what was read");
  MemoryBytes confirmed;
  if (editor.confirmed)
    for (std::size_t r = 0; r < rows.size(); ++r) confirmed[rows[r]] = editor.confirmedValues[r];
  require(result.confirmed == confirmed,
          "the result holds other bytes confirmed than the editor's");

  if (editor.given) {
    require(editor.lineHeld, "the line was free while the editor had the rows");
    require(editor.keepAliveHeard, "the device got no keep-alive while the editor had the rows");
  }
  if (askedIgnore && prompts.boxes[0].answer != PromptButton::Ok) {
    require(!editor.given, "the editor was shown after Cancel");
    require(last == kCommunicationFault, "Cancel to Ignore? ended on \"" + last + "\"");
    return;
  }
  require(editor.given.has_value(), "the editor was not shown");
  for (std::size_t r = 0; r < kRowSlots; ++r) {
    require(editor.given->RowValues[r] == expected[r],
            "row " + std::to_string(r + 1) + " reached the editor other than its reply said");
    require(((editor.confirmedValues[r] ^ editor.given->RowValues[r]) & ~shown) == 0,
            "a bit the grid does not show changed");
  }
  if (!editor.confirmed) {
    require(writes == 0 && last != "Ok" && last != kCommunicationFault,
            "a cancelled editor ended on \"" + last + "\"");
    return;
  }
  require(last == "Ok" || last == kCommunicationFault, "the write ended on \"" + last + "\"");
  if (last == "Ok") {
    require(writes == rows.size(), "\"Ok\" with rows left unwritten");
    for (std::size_t r = 0; r < rows.size(); ++r)
      require(written[rows[r]] == editor.confirmedValues[r],
              "\"Ok\", but the device holds other than confirmed at row " + std::to_string(r + 1));
  }
}

}  // namespace tovral::fuzz
