// The record editor action on a real pseudo-terminal, every reply taken from
// the input (see ScriptedLine.h), with an editor that changes records as the
// window or a loaded file can (texts of any length, inserts, deletes, more
// records than the device holds) and writes or declines as scripted.
// Properties:
//   - the device hears reads only where the read pass must read next, and
//     writes only the bytes the confirmed records make, in order: the count
//     (at most MaxRecords), each id, events and message cut to its field and
//     its zero byte, never a byte outside the record memory;
//   - the editor gets the records as the replies said;
//   - a write pass that ends without fault wrote all of it, so the record
//     memory reads back as the editor confirmed;
//   - the boxes and the end are as prescribed, and the line is given back;
//   - the line stays taken while the editor has the records, and the device
//     gets the keep-alive then and only then;
//   - the result agrees with the memo and the wire: it ends as the boxes say,
//     names the byte that failed, holds the bytes as read and as confirmed,
//     and its writes are the addresses of the $REE the device acknowledged,
//     in order;
//   - the memo ends with one summary line that names the end (and the fault)
//     and counts the exchanges and faults as the result does, after a failed
//     write pass preceded by the count of the bytes the device took.
//
// Input: field 0 is [device count][Ignore? answer][Write answer][edit]...;
// each edit is a byte of kind, a byte of record index, a byte of length and
// that many bytes of text. The further fields are the replies, 0x1F alone
// leaving one to the device (its demo records, with the given count).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/action/ActionFrame.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "core/protocol/ByteExchange.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordLink.h"
#include "core/records/RecordTransfer.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScriptedAction.h"
#include "fuzz/ScriptedLine.h"

namespace tovral::fuzz {

namespace {

constexpr int kRecordMemoryEnd = 0x0400 + kRecordSize * MaxRecords;  // 0x1FC0
// Enough replies for a few records read and written.
constexpr std::size_t kMaxRecordReplies = 600;

struct Edit {
  int kind = 0;
  int index = 0;
  std::string text;
};

class FuzzRecordEditor : public RecordEditor {
 public:
  FuzzRecordEditor(std::vector<Edit> edits, ScriptedAnswers& answers, ScriptedLine& line,
                   ActionScene& scene)
      : edits_(std::move(edits)), answers_(answers), line_(line), scene_(scene) {}

  bool edit(RecordLists& records) override {
    given = records;
    lineHeld = scene_.lineOwner().holds(LineUse::Records);
    keepAliveHeard = line_.waitForKeepAlive(line_.keepAlivesHeard(), kKeepAliveWaitMs);
    for (const Edit& e : edits_) {
      const int n = records.count() > 0 ? e.index % records.count() : 0;
      const auto i = static_cast<std::size_t>(n);
      switch (e.kind % 8) {
        case 0:
          records.IdList[i] = e.text;
          break;  // as a loaded file has it
        case 1:
          records.EventsList[i] = e.text;
          break;
        case 2:
          records.MessageList[i] = e.text;
          break;
        case 3:
          records.insertEmpty(n);
          break;
        case 4:
          records.remove(n);
          break;
        case 5:
          records.appendEmpty();
          break;
        case 6:
          records.setId(n, e.text);
          break;  // as typed
        case 7:
          // An editor that does not keep to the device's size.
          for (int k = 0; k < e.index; ++k) records.append({"zz", "z", e.text});
          break;
      }
    }
    confirmed = records;
    write = answers_.next();
    return write;
  }

  std::optional<RecordLists> given;
  std::optional<RecordLists> confirmed;
  bool write = false;
  bool lineHeld = false;
  bool keepAliveHeard = false;

 private:
  std::vector<Edit> edits_;
  ScriptedAnswers& answers_;
  ScriptedLine& line_;
  ActionScene& scene_;
};

struct Request {
  std::string command;
  int address = -1;
  int value = -1;
};

bool parseRequest(const std::string& line, Request& request) {
  unsigned a = 0, v = 0;
  if (std::sscanf(line.c_str(), "$RLE,%x*", &a) == 1) {
    request = {"RLE", static_cast<int>(a), -1};
    return line + "\r\n" == readRequest(request.address, 4);
  }
  if (std::sscanf(line.c_str(), "$REE,%x,%x*", &a, &v) == 2 && v <= 0xFF) {
    request = {"REE", static_cast<int>(a), static_cast<int>(v)};
    return line + "\r\n" == writeRequest(request.address, static_cast<std::uint8_t>(v), 4);
  }
  return false;
}

// The writes the confirmed records make, address and value, in order.
std::vector<std::pair<int, int>> writesFor(const RecordLists& records) {
  std::vector<std::pair<int, int>> writes;
  const int count = std::min(records.count(), MaxRecords);
  writes.emplace_back(kRecordCountAddress, count);
  for (int n = 0; n < count; ++n) {
    const MessageRecord r = records.record(n);
    int address = recordAddress(n);
    auto put = [&](const std::string& text, std::size_t width, bool pad) {
      std::string field = text.substr(0, width);
      if (pad) field.resize(width, '0');
      for (char c : field) writes.emplace_back(address++, static_cast<unsigned char>(c));
    };
    put(r.id, kIdWidth, true);
    put(r.events, kEventsWidth, true);
    put(r.message, kMessageWidth, false);
    writes.emplace_back(address, 0);
  }
  return writes;
}

// The read pass again: each byte from read(address, value), false when the
// pass fails there. A field whose reading was cut short is not kept: records
// then holds the fields read in full.
template <class Read>
bool readPass(Read read, RecordLists& records) {
  std::uint8_t value = 0;
  if (!read(kRecordCountAddress, value)) return false;
  const int count = std::min<int>(value, MaxRecords);
  for (int n = 0; n < count; ++n) {
    int address = recordAddress(n);
    std::string id, events, message;
    for (int i = 0; i < kIdWidth; ++i) {
      if (!read(address++, value)) return false;
      id += recordChar(value);
    }
    records.IdList.push_back(id);
    for (int i = 0; i < eventsWidth(id); ++i) {
      if (!read(address++, value)) return false;
      events += recordChar(value);
    }
    records.EventsList.push_back(events);
    address = recordAddress(n) + kMessageOffset;
    for (int i = 0; i < kMessageWidth; ++i) {
      if (!read(address++, value)) return false;
      if (value == 0) break;
      message += recordChar(value);
    }
    records.MessageList.push_back(message);
  }
  return true;
}

}  // namespace

void recordFlow(const std::uint8_t* data, std::size_t size) {
  const Script script = parseScript(data, size, kMaxRecordReplies);
  const std::string& head = script.answers;
  auto byteAt = [&](std::size_t i, unsigned fallback) {
    return i < head.size() ? static_cast<unsigned char>(head[i]) : fallback;
  };
  // Each answer is its own question's: the Ignore? answer is left unused
  // when the read pass holds.
  ScriptedAnswers ignoreAnswer(std::string(1, static_cast<char>(byteAt(1, 0))));
  ScriptedAnswers writeAnswer(std::string(1, static_cast<char>(byteAt(2, 1))));
  std::vector<Edit> edits;
  for (std::size_t i = 3; i + 2 < head.size();) {
    Edit e{static_cast<int>(byteAt(i, 0)), static_cast<int>(byteAt(i + 1, 0)), {}};
    const std::size_t length = byteAt(i + 2, 0) % 41;
    i += 3;
    e.text = head.substr(std::min(i, head.size()), length);
    i += length;
    edits.push_back(e);
  }

  ScriptedLine line(script.replies, nullptr, true);
  line.device().loadDemo();
  line.device().setMemory(kRecordCountAddress, static_cast<std::uint8_t>(byteAt(0, 3)));
  const std::vector<std::uint8_t> before = line.device().memorySnapshot();
  FuzzHost host;
  FuzzPrompts prompts(ignoreAnswer);
  ActionScene scene(line, host, prompts, "");
  FuzzRecordEditor editor(edits, writeAnswer, line, scene);
  const ActionResult result = runRecordEditor(scene.context(), editor);
  require(scene.lineGivenBack(), "the line was not given back");
  require(keepAlivesOnlyWhileEditing(line.device().receivedLines()),
          "the keep-alive went out while no editor had the records");

  // The read pass, after the replies the memo shows.
  std::vector<std::uint8_t> values;
  std::size_t requestsShown = 0;
  for (std::size_t i = 0; i < host.memo.size(); ++i) {
    if (!isRequest(host.memo[i], "RLE")) continue;
    ++requestsShown;
    std::uint8_t value = 0;
    if (i + 1 < host.memo.size() && host.memo[i + 1].starts_with("<==") &&
        parseReadReply(host.memo[i + 1].substr(3), value))
      values.push_back(value);
    else
      break;
  }
  std::vector<int> readAddresses;
  RecordLists expected;
  const bool readOk = readPass(
      [&](int address, std::uint8_t& value) {
        readAddresses.push_back(address);
        if (readAddresses.size() > values.size()) return false;
        value = values[readAddresses.size() - 1];
        return true;
      },
      expected);
  completeReadRecords(expected, !readOk);
  require(requestsShown == readAddresses.size(), "the read pass asked for other bytes");

  // What the device heard.
  const std::vector<std::pair<int, int>> expectedWrites =
      editor.write ? writesFor(*editor.confirmed) : std::vector<std::pair<int, int>>{};
  std::size_t reads = 0, writes = 0;
  std::map<int, int> memory;
  for (int a = 0; a < devsim::kMemorySize; ++a) memory[a] = before[static_cast<std::size_t>(a)];
  for (const ScriptedExchange& exchange : line.exchanges()) {
    Request r;
    require(parseRequest(exchange.request, r), "the device heard \"" + exchange.request + "\"");
    require(r.address >= kRecordCountAddress && r.address < kRecordMemoryEnd,
            "an exchange outside the record memory: " + exchange.request);
    if (r.command == "RLE") {
      require(writes == 0, "a read after a write");
      require(reads < readAddresses.size() && r.address == readAddresses[reads],
              "read " + std::to_string(reads) + " is of the wrong byte: " + exchange.request);
      ++reads;
    } else {
      require(writes < expectedWrites.size() &&
                  std::make_pair(r.address, r.value) == expectedWrites[writes],
              "write " + std::to_string(writes) +
                  " is not the confirmed records' next byte: " + exchange.request);
      memory[r.address] = r.value;
      ++writes;
    }
  }

  const bool readFailed = !readOk;
  const bool readIgnored =
      readFailed && !prompts.boxes.empty() && prompts.boxes[0].answer == PromptButton::Ok;
  // The write pass held when every write the memo shows was acknowledged and
  // none is missing.
  std::size_t writesShown = 0;
  bool acknowledged = true;
  int lastWriteShown = -1;
  for (std::size_t i = 0; i < host.memo.size(); ++i) {
    unsigned address = 0;
    if (!isRequest(host.memo[i], "REE") ||
        std::sscanf(host.memo[i].c_str(), "==>$REE,%x,", &address) != 1)
      continue;
    ++writesShown;
    lastWriteShown = static_cast<int>(address);
    if (!(i + 1 < host.memo.size() && host.memo[i + 1].starts_with("<==") &&
          isWriteAcknowledged(host.memo[i + 1])))
      acknowledged = false;
  }
  const bool writePassHeld = acknowledged && writesShown >= expectedWrites.size();

  // The result, against the boxes, the memo and the wire.
  const ActionEnd end = readFailed && !readIgnored ? ActionEnd::ReadFault
                        : !editor.write            ? ActionEnd::Cancelled
                        : writePassHeld            ? ActionEnd::Done
                                                   : ActionEnd::WriteFault;
  require(result.end == end, "the result says " + actionEndName(result.end) +
                                 " where the boxes and the memo show " + actionEndName(end));
  require(result.kind == ActionKind::Records, "the result names another action");
  const MemoEnding ending = memoEnding(host.memo);
  const std::string summaryProblem = summaryDisagreement(ending.summary, result);
  require(summaryProblem.empty(), summaryProblem);
  require((end == ActionEnd::WriteFault) ==
              ending.writtenBefore.starts_with(
                  "Written before the fault: " + std::to_string(result.written.size()) + " byte"),
          "after a " + actionEndName(end) + " the memo says \"" + ending.writtenBefore + "\"");
  require(result.readComplete == readOk && result.readIgnored == readIgnored,
          "the result tells the read pass other than the memo");
  require(result.exchanges == static_cast<int>(requestsShown + writesShown) &&
              host.exchangesEnded == result.exchanges,
          "the result counts " + std::to_string(result.exchanges) + " exchanges, the host " +
              std::to_string(host.exchangesEnded) + ", the memo shows " +
              std::to_string(requestsShown + writesShown));
  if (end == ActionEnd::ReadFault)
    require(result.fault.address == readAddresses.back(),
            "the read fault is not placed at the byte that failed");
  if (end == ActionEnd::WriteFault)
    require(result.fault.address == lastWriteShown,
            "the write fault is not placed at the last write");
  MemoryBytes read;
  for (std::size_t k = 0; k < std::min(values.size(), readAddresses.size()); ++k)
    read[readAddresses[k]] = values[k];
  require(result.read == read, "the result holds other bytes read than the replies gave");
  require(result.written == acknowledgedWrites(line.exchanges(), host.memo),
          "the result's writes are not the writes the device acknowledged");
  MemoryBytes confirmedBytes;
  for (const auto& [address, value] : expectedWrites)
    confirmedBytes[address] = static_cast<std::uint8_t>(value);
  require(result.confirmed == confirmedBytes,
          "the result holds other bytes confirmed than the editor's records make");
  std::vector<int> changed;
  for (int address : result.written)
    if (!read.contains(address) || read[address] != confirmedBytes[address])
      changed.push_back(address);
  require(result.changed == changed,
          "the result's changed bytes are not the writes that differ from what was read");
  if (editor.given) {
    require(editor.lineHeld, "the line was free while the editor had the records");
    require(editor.keepAliveHeard, "the device got no keep-alive while the editor had the records");
  }

  std::size_t box = 0;
  auto nextBox = [&](const char* text, PromptIcon icon) {
    require(box < prompts.boxes.size() && prompts.boxes[box].request.text == text &&
                prompts.boxes[box].request.icon == icon,
            std::string("no box \"") + text + "\" where one belongs");
    return prompts.boxes[box++].answer;
  };
  if (readFailed &&
      nextBox("Communication fault!\nIgnore?", PromptIcon::Question) != PromptButton::Ok) {
    require(!editor.given, "the editor was shown after Cancel");
    require(box == prompts.boxes.size() && writes == 0, "the action went on after Cancel");
    return;
  }
  require(editor.given.has_value(), "the editor was not shown");
  require(editor.given->records() == expected.records(),
          "the editor got other records than the replies said");
  if (!editor.write) {
    require(writes == 0 && box == prompts.boxes.size(),
            "the action went on after the editor declined");
    return;
  }
  if (!writePassHeld) {
    nextBox(kCommunicationFault, PromptIcon::Error);
  } else {
    require(writes == expectedWrites.size(), "the device did not hear every write");
    // The count first, every byte after it: the memory reads back as confirmed.
    RecordLists confirmed = *editor.confirmed;
    fitRecordsToMemory(confirmed);
    RecordLists back;
    readPass(
        [&](int address, std::uint8_t& value) {
          value = static_cast<std::uint8_t>(memory.at(address));
          return true;
        },
        back);
    require(back.count() == confirmed.count(), "the record memory holds another count");
    for (int n = 0; n < back.count(); ++n) {
      const MessageRecord got = back.record(n);
      MessageRecord want = confirmed.record(n);
      want.id.resize(kIdWidth, '0');
      want.events.resize(kEventsWidth, '0');
      want.message = want.message.substr(0, want.message.find('\0'));
      for (std::string* text : {&want.id, &want.events, &want.message})
        for (char& c : *text) c = recordChar(static_cast<std::uint8_t>(c));
      want.events.resize(static_cast<std::size_t>(eventsWidth(want.id)));
      require(got == want, "record " + std::to_string(n + 1) + " reads back other than confirmed");
    }
  }
  require(box == prompts.boxes.size(), "more boxes than prescribed");
}

}  // namespace tovral::fuzz
