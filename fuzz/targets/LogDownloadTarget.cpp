// The log download as the device action, on a real pseudo-terminal, every
// reply taken from the input (see ScriptedLine.h): replies of any bytes,
// replies without a line feed that run into the time-out, both answers to the
// erase question, and a stop once the script is used up. Properties:
//   - each reply shown is the reply sent, as the program holds it;
//   - the file holds exactly the record replies whose checksum holds;
//   - a reply ends at its first line feed; nothing after it is shown or written;
//   - the question comes only once every record has been handled, counts the
//     records left out, and calls the download clean only when no time-out, no
//     wrong checksum and no error sentence in place of a record came before;
//   - Yes to the question reads the log a second time first (the scene's
//     Tovral.ini leaves the check on); its replies are shown as the first
//     reading's but are no records of the file;
//   - the log is erased only after Yes and a second reading that agreed:
//     erased only after a download that is wholly in the file. Every record
//     the second reading got is in the file, once, in its order, and they are
//     as many as the count;
//   - a second reading that differs or fails says so and keeps the log;
//   - "Ok" follows the erase exactly when its reply's checksum holds and it
//     says "OK"; any other reply is shown as not confirmed;
//   - the download ends as prescribed: no records, No, or the erase answered;
//     and it gives the line back;
//   - the result agrees with the memo: it ends Done exactly when the download
//     ended as asked (no records, No, "Ok"), as a write fault when the erase
//     was not confirmed, stopped when the stop came; its exchanges, faults,
//     counts of records and the erase are those the memo shows;
//   - the memo ends with the download's summary, the result's own word for
//     word, and nothing of the download comes after it; the properties above
//     are of the lines before it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/logdl/LogDownload.h"
#include "core/logdl/LogDownloadAction.h"
#include "core/protocol/Sentence.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScriptedAction.h"
#include "fuzz/ScriptedLine.h"

namespace tovral::fuzz {

namespace {

const std::string kRequestMark = "==> ";
const std::string kReplyMark = "<== ";
const std::string kFetch = "$RGO,1*47";
const std::string kErase = "$RNM,1*4c";
const std::string kTimeout = "Communication fault!";
const std::string kCheckStart = "Reading the log again to check the file...";
const std::string kCheckAgreed = "The second reading agrees with the file.";
const std::string kKept = "; the device log was kept.";

// What the download showed and asked, in order.
struct Event {
  enum class Kind { Memo, Question };
  Kind kind = Kind::Memo;
  std::string text;       // the memo line
  int missing = 0;        // the question's count of records left out
  bool clean = false;     // and whether it called the download clean
  bool answer = false;    // the answer given
  std::size_t heard = 0;  // at a memo line: lines the device had received
  std::size_t sent = 0;   // and bytes it had sent
};

class Report : public LogDownloadReport {
 public:
  Report(ScriptedLine& line, std::string answers) : line_(line), answers_(std::move(answers)) {}

  void memoLine(const std::string& bytes) override {
    Event event{Event::Kind::Memo, bytes};
    if (bytes == kTimeout) {
      event.heard = line_.exchanges().size();
      event.sent = line_.device().sent().size();
    }
    events.push_back(event);
  }
  void progress(int, int) override {}
  bool askErase(const ActionResult::Log& log) override {
    const bool answer = answers_.next();
    events.push_back({Event::Kind::Question, "", log.missing, log.clean, answer});
    return answer;
  }
  void fileError(const LogFileError& error) override {
    throw PropertyFailure("the output file failed: " + logFileErrorLine(error));
  }

  std::vector<Event> events;

 private:
  ScriptedLine& line_;
  ScriptedAnswers answers_;
};

std::string asReceived(const std::string& reply) {
  std::string held = reply.substr(0, kReplyCapacity);
  const std::size_t lf = held.find('\n');
  if (lf != std::string::npos) held.erase(lf + 1);
  const std::size_t cr = held.find('\r');
  if (cr != std::string::npos) held.erase(cr, 2);
  return held;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool isMemo(const std::vector<Event>& events, std::size_t i, const std::string& text) {
  return i < events.size() && events[i].kind == Event::Kind::Memo && events[i].text == text;
}

// The lines of the file, each without its CR LF.
std::vector<std::string> linesOf(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(content.substr(start, end - start));
  return lines;
}

}  // namespace

void logDownload(const std::uint8_t* data, std::size_t size) {
  const Script script = parseScript(data, size);
  tovral::Event stop{tovral::Event::Reset::Manual};
  ScriptedLine line(script.replies, &stop);
  const std::string file = scratchDirectory() + "/log.txt";
  std::filesystem::remove(file);
  Report report(line, script.answers);
  // The erase question is the report's; the prompts would only show a refused line.
  ScriptedAnswers noAnswers("");
  FuzzHost host;
  FuzzPrompts prompts(noAnswers);
  ActionScene scene(line, host, prompts, "");
  LogDownloadAction action(scene.context(), file, 1);
  require(action.begin(), "the line was refused: " + action.result().advice);
  action.run(stop, report);
  action.end();
  const ActionResult& result = action.result();
  require(scene.lineGivenBack(), "the line was not given back");
  require(prompts.boxes.empty(), "the download showed a box");

  const std::vector<ScriptedExchange> exchanges = line.exchanges();
  // The summary is the last word, whatever the end; what the download showed
  // and asked is everything before it.
  require(!report.events.empty() && report.events.back().kind == Event::Kind::Memo &&
              report.events.back().text == summaryLine(result),
          "the memo does not end with the download's summary \"" + summaryLine(result) + "\"");
  const std::vector<Event> events(report.events.begin(), report.events.end() - 1);
  for (const Event& event : events)
    require(!event.text.starts_with("Log download:"), "a summary before the last line");

  // Bytes the device had sent once it had answered the first n lines.
  auto bytesAnswering = [&](std::size_t n) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < n && i < exchanges.size(); ++i)
      total += exchanges[i].reply.value_or("").size();
    return total;
  };

  // Replies are matched to the replies sent by their order. A reply that may
  // have come after its time-out, or a request that a purge may have taken off
  // the line before the device read it, makes the order unsure from there on;
  // the other properties rest on what the memo shows and always hold.
  bool sure = true;
  int request = -1;
  std::string lastRequest;
  std::string expectedFile;
  int recordCount = 0, fetched = 0, leftOut = 0, requests = 0, faults = 0;
  bool asked = false, eraseSent = false, erased = false;
  int errorRecords = 0, timeouts = 0;
  // The second reading: begun, in progress, agreed; the records it got.
  bool checked = false, checking = false, agreed = false;
  std::vector<std::string> checkRecords;
  std::vector<std::string> fileRecords;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& event = events[i];
    if (event.kind == Event::Kind::Question) {
      asked = true;
      require(lastRequest == kFetch, "the erase question came after " + lastRequest);
      require(fetched >= recordCount, "the erase question came before every record was handled");
      require(event.missing == leftOut, "the erase question counts " +
                                            std::to_string(event.missing) +
                                            " records left out, not " + std::to_string(leftOut));
      if (leftOut > 0 || errorRecords > 0 || timeouts > 0)
        require(!event.clean, "the erase question calls an unclean download clean");
      if (event.answer)
        require(isMemo(events, i + 1, kCheckStart),
                "Yes to the erase question did not read the log a second time");
      else
        require(i + 1 == events.size(), "the download went on after No to the erase question");
      continue;
    }
    const std::string& text = event.text;
    if (text.starts_with(kRequestMark)) {
      ++request;
      ++requests;
      lastRequest = text.substr(kRequestMark.size());
      if (lastRequest == kErase) {
        require(isMemo(events, i - 1, "Erase...") && isMemo(events, i - 2, kCheckAgreed),
                "the log was erased without a second reading that agreed");
        // What the second reading got is in the file, once, in order, and
        // is as many records as the count: nothing of the log is lost.
        require(checkRecords.size() == static_cast<std::size_t>(recordCount) &&
                    fileRecords.size() >= checkRecords.size() &&
                    std::equal(checkRecords.begin(), checkRecords.end(), fileRecords.begin()),
                "the log was erased, but the file does not hold every record the device has");
      }
      if (sure && static_cast<std::size_t>(request) < exchanges.size())
        require(exchanges[static_cast<std::size_t>(request)].request == lastRequest,
                "the memo shows " + lastRequest + " where the device received " +
                    exchanges[static_cast<std::size_t>(request)].request);
    } else if (text.starts_with(kReplyMark)) {
      require(request >= 0, "a reply before any request");
      const std::string reply = text.substr(kReplyMark.size());
      if (sure) {
        const std::size_t n = static_cast<std::size_t>(request);
        require(n < exchanges.size() && exchanges[n].reply && endsLine(*exchanges[n].reply),
                "a reply shown for a request that got no whole line");
        require(reply == asReceived(*exchanges[n].reply),
                "reply " + std::to_string(n) + " is shown other than it was sent");
      }
      if (lastRequest == kFetch && checking) {
        checkRecords.push_back(reply);
      } else if (lastRequest == kFetch) {
        ++fetched;
        if (VerifyChecksum(reply)) {
          expectedFile += reply + "\r\n";
          fileRecords.push_back(reply);
          const std::size_t dollar = reply.find('$');
          if (dollar != std::string::npos && reply.compare(dollar, 4, "$ERR") == 0 &&
              (reply.size() == dollar + 4 ||
               std::string(",*\r\n").find(reply[dollar + 4]) != std::string::npos)) {
            ++errorRecords;
            ++faults;  // an error sentence in place of a record is a fault of its exchange
          }
        } else
          ++leftOut;
      }
      if (lastRequest == kErase) {
        // Confirmed: the checksum holds and the device says "OK".
        const bool confirmed = VerifyChecksum(reply) && reply.find("OK") != std::string::npos;
        require(isMemo(events, i + 1, confirmed ? "Ok" : kEraseNotConfirmed),
                confirmed ? "a confirmed erase was not shown as \"Ok\""
                          : "an erase the device did not confirm was not shown so");
        erased = confirmed;
      }
    } else if (text == "Ok") {
      require(i >= 1 && events[i - 1].text.starts_with(kReplyMark) && lastRequest == kErase,
              "\"Ok\" where no erase was answered");
    } else if (text == kCheckStart) {
      require(i >= 1 && events[i - 1].kind == Event::Kind::Question && events[i - 1].answer,
              "a second reading without Yes to the erase question");
      checked = checking = true;
      agreed = false;
      checkRecords.clear();
    } else if (text == kCheckAgreed) {
      require(checking, "an agreement without a second reading");
      checking = false;
      agreed = true;
    } else if (text.ends_with(kKept)) {
      require(checking, "\"" + text + "\" without a second reading");
      checking = false;
      if (text.find(" got an error sentence ") != std::string::npos ||
          text.find(" got bytes outside a reply ") != std::string::npos)
        ++faults;
    } else if (text == "Erase...") {
      require(agreed, "\"Erase...\" without a second reading that agreed");
      eraseSent = true;
    } else if (text == "CheckSum Error" || text == kEraseNotConfirmed) {
      ++faults;
    } else if (text == kTimeout) {
      ++faults;
      if (!eraseSent) ++timeouts;
      const std::size_t n = static_cast<std::size_t>(request);
      const bool late = n < exchanges.size() && exchanges[n].reply && endsLine(*exchanges[n].reply);
      if (late || event.heard <= n || event.sent != bytesAnswering(n + 1)) sure = false;
    } else if (text.starts_with("RecordCount=") && !checking) {
      recordCount = std::stoi(text.substr(12));
    }
  }

  require(readFile(file) == expectedFile,
          "the file does not hold exactly the record replies whose checksum holds");
  ActionEnd end = ActionEnd::Stopped;
  if (!stop.isSet()) {
    require(!events.empty(), "the download showed nothing");
    const Event& last = events.back();
    const bool kept = last.kind == Event::Kind::Memo && last.text.ends_with(kKept);
    const bool prescribed = (last.kind == Event::Kind::Question && !last.answer) ||
                            last.text == "RecordCount=0" || last.text == "Ok" ||
                            last.text == kEraseNotConfirmed || kept;
    require(prescribed, "the download ended on \"" + last.text + "\"");
    end = last.text == kEraseNotConfirmed ? ActionEnd::WriteFault
          : kept                          ? ActionEnd::ReadFault
                                          : ActionEnd::Done;
  }

  // The result, against the memo.
  require(result.end == end, "the result says " + actionEndName(result.end) +
                                 " where the memo shows " + actionEndName(end));
  require(result.kind == ActionKind::LogDownload, "the result names another action");
  require(result.exchanges == requests && static_cast<int>(result.faults.size()) == faults,
          "the result counts " + std::to_string(result.exchanges) + " exchanges and " +
              std::to_string(result.faults.size()) + " faults, the memo shows " +
              std::to_string(requests) + " and " + std::to_string(faults));
  const ActionResult::Log& log = result.log;
  require(log.recordCount == recordCount && log.fetched == fetched &&
              log.inFile == fetched - leftOut && log.missing == leftOut,
          "the result counts other records than the memo shows");
  require(log.eraseAsked == asked && log.eraseSent == eraseSent && log.erased == erased,
          "the result tells the erase other than the memo");
  require(log.checked == checked && log.checkAgreed == agreed,
          "the result tells the second reading other than the memo");
  require(!erased || (agreed && linesOf(readFile(file)).size() >= checkRecords.size()),
          "the log was erased without a second reading that agreed");
}

}  // namespace tovral::fuzz
