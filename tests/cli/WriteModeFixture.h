// The demo device with the files its read commands make of it, and what the
// simulated device's transcript tells of a write: which bytes were read
// before it, which were written, and which read back after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "core/files/IniFile.h"
#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"

namespace tovral::test {

class WriteModeTest : public WindowDeviceTest {
 protected:
  using Json = nlohmann::json;

  void SetUp() override {
    WindowDeviceTest::SetUp();
    device->loadDemo();
    // The table rows are those the captions name.
    std::filesystem::copy_file(TOVRAL_DEMO_DIR "/Vyxstr.ini", dir->file("Vyxstr.ini"));
    for (const std::vector<std::string>& read :
         {std::vector<std::string>{"settings", "read", "s.gcf"},
          {"table", "read", "commands", "c.cfc"},
          {"table", "read", "events", "e.cfe"},
          {"records", "read", "r.eep"}}) {
      const CliResult r = runCli(read);
      ASSERT_EQ(r.status, 0) << r.err;
    }
    original = device->memorySnapshot();
  }

  // The device's memory as given, and a fresh transcript.
  void setMemory(const std::vector<std::uint8_t>& bytes) {
    device->setMemory(0, std::string(bytes.begin(), bytes.end()));
    device->clearTranscript();
  }

  // A copy of an ini file of the test's folder with one key set.
  void copyWith(const std::string& from, const std::string& to, const std::string& section,
                const std::string& key, const std::string& value) const {
    dir->write(to, dir->read(from));
    IniFile(dir->file(to)).writeString(section, key, value);
  }

  // The addresses written, in order.
  std::vector<int> written() const { return addressesSent(*device, "REE"); }
  // The addresses read before the first write: what the action read.
  std::set<int> readBeforeWriting() const {
    std::set<int> read;
    for (const std::string& line : device->receivedLines()) {
      if (line.starts_with("$REE")) break;
      for (int address : addressesSent(std::vector<std::string>{line}, "RLE")) read.insert(address);
    }
    return read;
  }
  // The addresses read after the last write: the reading back, in order;
  // none when nothing was written.
  std::vector<int> readAfterWriting() const {
    const std::vector<std::string> all = device->receivedLines();
    std::size_t last = all.size();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].starts_with("$REE")) last = i + 1;
    return addressesSent(std::vector<std::string>(all.begin() + static_cast<long>(last), all.end()),
                         "RLE");
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      found.push_back(text.substr(start, end - start));
    return found;
  }
  // The --json report, or a null value (and the test failed) when it is none.
  static Json report(const CliResult& r) {
    const Json object = Json::parse(r.out, nullptr, false);
    EXPECT_TRUE(object.is_object()) << r.out << "\n" << r.err;
    return object.is_object() ? object : Json();
  }
  static std::vector<std::string> listedTexts(const Json& changeList) {
    std::vector<std::string> texts;
    if (!changeList.is_array()) return texts;
    for (const Json& change : changeList) texts.push_back(change.value("text", std::string()));
    return texts;
  }

  std::vector<std::uint8_t> original;
};

}  // namespace tovral::test
