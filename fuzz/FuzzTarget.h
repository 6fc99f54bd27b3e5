// Fuzz targets: each takes arbitrary bytes, drives a part of the program with
// them and checks a property of what it did, not only that nothing crashed.
// The same functions run under libFuzzer (FuzzerMain.cpp, built with clang by
// scripts/fuzz) and in the test suite, which replays every file of
// fuzz/corpus/<name>/ and fuzz/regressions/<name>/ through them.
//
// A new target: a file in fuzz/targets/ with its function, one line in the
// table of FuzzTarget.cpp, and a folder fuzz/corpus/<name>/ with a few seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovral::fuzz {

// A property that did not hold: the input is a finding.
class PropertyFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws PropertyFailure with `what` when `holds` is false.
void require(bool holds, const std::string& what);

using TargetFunction = void (*)(const std::uint8_t* data, std::size_t size);

struct Target {
  const char* name;  // names its corpus and regressions folders
  TargetFunction run;
};

const std::vector<Target>& targets();
const Target* findTarget(std::string_view name);

// A directory of this process for the files the targets write; removed at exit.
const std::string& scratchDirectory();

// How long a flow on the line waits for a reply. Short under the fuzzer, so
// that the time-out path costs little; longer in the test suite, so that a
// busy machine does not turn replies into time-outs.
int replyTimeoutMs();
void setReplyTimeoutMs(int milliseconds);

// The targets.
void replyParsing(const std::uint8_t* data, std::size_t size);
void iniFile(const std::uint8_t* data, std::size_t size);
void termTyping(const std::uint8_t* data, std::size_t size);
void logDownload(const std::uint8_t* data, std::size_t size);
void eepReader(const std::uint8_t* data, std::size_t size);
void tableFlow(const std::uint8_t* data, std::size_t size);
void recordFlow(const std::uint8_t* data, std::size_t size);

}  // namespace tovral::fuzz
