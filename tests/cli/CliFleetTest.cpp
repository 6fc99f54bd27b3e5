// tovral-cli with several --port: one command on many units at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/SettingsImage.h"
#include "core/files/IniFile.h"
#include "support/DeviceFixture.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The test's own device as Com1, and more simulated devices beside it.
class CliFleet : public WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    device->loadDemo();
  }
  // Devices 2 to n, each with the demo content, and the --port words of all n.
  std::vector<std::string> fleet(int n) {
    std::vector<std::string> args = {"--port", "Com1"};
    for (int i = 1; i < n; ++i) {
      others.push_back(std::make_unique<devsim::Device>());
      others.back()->loadDemo();
      others.back()->start();
      args.push_back("--port");
      args.push_back(others.back()->linePath());
    }
    return args;
  }
  static std::vector<std::string> with(std::vector<std::string> ports,
                                       const std::vector<std::string>& command) {
    ports.insert(ports.end(), command.begin(), command.end());
    return ports;
  }
  // The APN as the device's memory holds it.
  static std::string apnOf(const devsim::Device& d) {
    const EditField* apn = findEditField("e_APN");
    std::string text;
    for (int i = 0; i < apn->shownBytes; ++i) {
      const std::uint8_t b = d.memory(*addressOfPosition(apn->position + i));
      if (b == 0) break;
      text += static_cast<char>(b);
    }
    return text;
  }
  void writeFleetGcf(const std::string& apn) {
    ASSERT_EQ(runCli({"settings", "read", "fleet.gcf"}).status, 0);
    IniFile("fleet.gcf").writeString("GCF", "e_APN", apn);
  }
  std::vector<std::unique_ptr<devsim::Device>> others;
};

// Eight units written at once, one of which hangs up half-way: the others
// carry on and get the settings, the summary names every port, and the exit
// status is the worst one.
TEST_F(CliFleet, EightUnitsAtOnceWithOneThatHangsUp) {
  writeFleetGcf("fleet.apn.example");
  std::vector<std::string> ports = fleet(8);
  others[3]->addFault({"REE", devsim::Fault::HangUp, 1, 40, 1});
  const CliResult r = runCli(with(ports, {"settings", "write", "fleet.gcf"}));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(apnOf(*device), "fleet.apn.example");
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (i == 3) continue;
    EXPECT_EQ(apnOf(*others[i]), "fleet.apn.example") << "unit " << i + 2;
  }
  EXPECT_TRUE(others[3]->hungUp());
  EXPECT_THAT(r.err, HasSubstr("port"));
  EXPECT_THAT(r.err, HasSubstr("8 ports, 7 ok, exit status 1"));
  EXPECT_EQ(r.out, "") << "messages stay on standard error";
}

TEST_F(CliFleet, JsonHoldsOneObjectPerPort) {
  writeFleetGcf("json.apn");
  std::vector<std::string> ports = fleet(3);
  others[1]->addFault({"RLE", devsim::Fault::NoReply, 1, 10, -1});
  const CliResult r = runCli(with(ports, {"--json", "settings", "diff", "fleet.gcf"}), 90000);
  EXPECT_EQ(r.status, 5) << r.err;
  const auto all = nlohmann::json::parse(r.out);
  EXPECT_EQ(all["command"], "settings diff");
  EXPECT_EQ(all["exit_status"], 5);
  ASSERT_EQ(all["ports"].size(), 3u);
  const struct {
    int exit;
    const char* end;
    bool differs;
  } expected[] = {{1, "done", true}, {1, "done", true}, {5, "read fault", false}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& p = all["ports"][i];
    EXPECT_EQ(p["n"], i + 1);
    EXPECT_EQ(p["port"], ports[2 * i + 1]);
    EXPECT_EQ(p["exit_status"], i == 2 ? 5 : expected[i].exit) << p.dump();
  }
  EXPECT_EQ(all["ports"][0]["diff"]["differs"], true);
  EXPECT_EQ(all["ports"][0]["diff"]["changes"][0]["key"], "e_APN");
  EXPECT_EQ(all["ports"][2]["end"], "read fault");
  EXPECT_FALSE(all["ports"][2]["faults"].empty());
}

TEST_F(CliFleet, OutputNamesTakeThePortAndItsPlace) {
  std::vector<std::string> ports = fleet(3);
  others[0]->setMemory(*addressOfPosition(findEditField("e_APN")->position), 'X');
  const CliResult r = runCli(with(ports, {"settings", "read", "unit-{n}-{port}.gcf"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string second = "unit-2-" + others[0]->linePath().substr(5) + ".gcf";
  // /dev/pts/N is named ptsN.
  const std::string name = "pts" + others[0]->linePath().substr(9);
  EXPECT_TRUE(dir->exists("unit-1-Com1.gcf"));
  ASSERT_TRUE(dir->exists("unit-2-" + name + ".gcf")) << r.err;
  EXPECT_EQ(IniFile("unit-2-" + name + ".gcf").readString("GCF", "e_APN", "").substr(0, 1), "X");
  EXPECT_NE(IniFile("unit-1-Com1.gcf").readString("GCF", "e_APN", "").substr(0, 1), "X");
}

// Refused before any unit is touched: nothing reaches any device.
TEST_F(CliFleet, RefusalsSendNothing) {
  writeFleetGcf("x");
  std::vector<std::string> ports = fleet(2);
  device->clearTranscript();
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--port", "Com1", "--port", device->linePath(), "settings", "read", "u-{port}.gcf"},
       "name the same device"},
      {with(ports, {"settings", "read", "same.gcf"}), "put {port} or {n} in its name"},
      {with(ports, {"settings", "read", "-"}), "standard input and output cannot serve"},
      {with(ports, {"settings", "wirte", "x.gcf"}), "did you mean 'write'?"},
  };
  for (const auto& c : cases) {
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_THAT(r.err, HasSubstr(c.says));
  }
  EXPECT_TRUE(device->receivedLines().empty());
  EXPECT_TRUE(others[0]->receivedLines().empty());
}

// On a terminal every port has its progress line, drawn in place; the
// messages come with the port's name in front.
TEST_F(CliFleet, ProgressHasALinePerPortOnATerminal) {
  writeFleetGcf("tty.apn");
  std::vector<std::string> ports = fleet(2);
  const CliResult r = runCliOnTerminal(with(ports, {"settings", "write", "fleet.gcf"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Com1  "));
  EXPECT_THAT(r.err, HasSubstr("writing: "));
  EXPECT_THAT(r.err, HasSubstr("\x1b[K"));
  EXPECT_THAT(r.err, HasSubstr("[Com1] General settings written from fleet.gcf"));
  // Piped, nothing is drawn.
  const CliResult piped = runCli(with(ports, {"settings", "write", "fleet.gcf"}));
  EXPECT_THAT(piped.err, Not(HasSubstr("\x1b")));
}

}  // namespace
}  // namespace tovral::test
