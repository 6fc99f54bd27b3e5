// The scan of serial devices against a fake sysfs and /dev in a temporary
// folder: which devices are listed, in which order, and what is told of them.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/serial/PortScan.h"
#include "support/DeviceFixture.h"
#include "support/FakeTree.h"

namespace tovral::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Folders of the two USB devices inside the fake tree. The maker, product and serial files lie
// here, one level above the interface folder that the device link of a tty leads to.
constexpr char kFtdi[] = "sys/devices/pci0000:00/usb1/1-1";
constexpr char kArduino[] = "sys/devices/pci0000:00/usb1/1-2";

// The tree holds more than the scan may list, so the tests show both what is found and what is
// left out.
class PortScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An FTDI adapter on ttyUSB0 with its by-id link, an Arduino on ttyACM0,
    // a second adapter without a USB parent in sysfs, two numbered ttyUSB,
    // and three ttyS nodes of which one has a UART.
    usbDevice(kFtdi, "FTDI", "FT232R USB UART", "A10K3B2C");
    tree.folder(std::string(kFtdi) + "/1-1:1.0/ttyUSB0");
    // The link leads to the interface 1-1:1.0 and not to the USB device, so the scan must climb to
    // the parent folder to find maker and product.
    tree.link("sys/class/tty/ttyUSB0/device", tree.at(std::string(kFtdi) + "/1-1:1.0"));
    usbDevice(kArduino, "Arduino (www.arduino.cc)", "Arduino Uno", "75735");
    tree.folder(std::string(kArduino) + "/1-2:1.0/tty/ttyACM0");
    tree.link("sys/class/tty/ttyACM0/device", tree.at(std::string(kArduino) + "/1-2:1.0"));
    // ttyS0 has a known UART and ttyS1 an unknown one, while ttyS2 gets no type file at all. Only
    // ttyS0 is expected in the list.
    tree.file("sys/class/tty/ttyS0/type", "4\n");
    tree.file("sys/class/tty/ttyS1/type", "0\n");
    // ttyUSB10 is made before ttyUSB2, and plain text order would put it first as well, so only
    // sorting by number gives 0, 2, 10. The last five names are no serial devices: a virtual
    // console, names without a number and other nodes.
    for (const char* name : {"ttyUSB0", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS2",
                             "tty0", "ttyUSB", "console", "null", "ttySx"})
      tree.file(std::string("dev/") + name);
    tree.link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3B2C-if00-port0", "../../ttyUSB0");
    // Nothing makes ttyUSB7, so this link dangles and must not be listed.
    tree.link("dev/serial/by-id/usb-Gone_Adapter_0001-if00-port0", "../../ttyUSB7");
  }

  void usbDevice(const std::string& dir, const std::string& maker, const std::string& product,
                 const std::string& serial) {
    // The values end in a line feed, as sysfs gives them. The expected descriptions have none, so
    // the scan must strip it.
    tree.file(dir + "/idVendor", "0403\n");
    tree.file(dir + "/manufacturer", maker + "\n");
    tree.file(dir + "/product", product + "\n");
    tree.file(dir + "/serial", serial + "\n");
  }

  std::vector<std::string> paths(const std::vector<SerialDevice>& devices) {
    std::vector<std::string> out;
    for (const SerialDevice& d : devices) out.push_back(d.path);
    return out;
  }

  TempDir dir;
  FakeTree tree{dir.path()};
};

TEST_F(PortScanTest, StableNamesFirstThenAdaptersThenPortsWithAUart) {
  // The first adapter appears twice, under its by-id link and under ttyUSB0, because the scan
  // keeps both paths for one device.
  const auto found = scanSerialDevices(tree.roots());
  EXPECT_THAT(paths(found),
              ElementsAre(tree.at("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3B2C-if00-port0"),
                          tree.at("dev/ttyUSB0"), tree.at("dev/ttyUSB2"), tree.at("dev/ttyUSB10"),
                          tree.at("dev/ttyACM0"), tree.at("dev/ttyS0")));
}

TEST_F(PortScanTest, TellsMakerProductAndSerialNumberFromSysfs) {
  struct Case {
    std::string path;
    std::string name;
    std::string description;
  };
  // The by-id entry adds the short device name in brackets, since its path does not show it.
  // ttyUSB2 has nothing in sysfs and falls back to its bare name.
  const Case cases[] = {
      {tree.at("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3B2C-if00-port0"), "ttyUSB0",
       "FTDI FT232R USB UART, serial A10K3B2C (ttyUSB0)"},
      {tree.at("dev/ttyUSB0"), "ttyUSB0", "FTDI FT232R USB UART, serial A10K3B2C"},
      {tree.at("dev/ttyUSB2"), "ttyUSB2", "ttyUSB2"},
      {tree.at("dev/ttyACM0"), "ttyACM0", "Arduino (www.arduino.cc) Arduino Uno, serial 75735"},
      {tree.at("dev/ttyS0"), "ttyS0", "on-board serial port"},
  };
  const auto found = scanSerialDevices(tree.roots());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto it = std::find_if(found.begin(), found.end(),
                                 [&](const SerialDevice& d) { return d.path == c.path; });
    // Stops here if the path is missing, because the next lines read through the iterator.
    ASSERT_NE(it, found.end());
    EXPECT_EQ(it->name, c.name);
    EXPECT_EQ(it->description(), c.description);
  }
}

// The product already starts with the maker, so the maker is not put in front again. With an empty
// maker there must be no leading blank either.
TEST_F(PortScanTest, ProductThatRepeatsTheMakerIsNamedOnce) {
  SerialDevice d;
  d.path = "/dev/ttyUSB0";
  d.name = "ttyUSB0";
  d.maker = "Prolific";
  d.product = "Prolific USB-Serial Controller";
  EXPECT_EQ(d.description(), "Prolific USB-Serial Controller");
  d.maker = "";
  d.serial = "X1";
  EXPECT_EQ(d.description(), "Prolific USB-Serial Controller, serial X1");
}

TEST_F(PortScanTest, EmptyOrMissingTreesListNothing) {
  TempDir empty;
  EXPECT_THAT(scanSerialDevices(FakeTree(empty.path()).roots()), IsEmpty());
  EXPECT_EQ(presentSerialDevices(FakeTree(empty.path()).roots()), "none");
  // Position 0 means that the text starts with the by-id path, the same order as in the scan.
  EXPECT_EQ(presentSerialDevices(tree.roots()).find(tree.at("dev/serial/by-id/")), 0u);
}

TEST_F(PortScanTest, UartTypeUnknownMeansNoHardwareBehindTheNode) {
  // /dev/null stands in for a character device; sysfs knows it by its numbers.
  struct Case {
    const char* type;  // nullptr: no "type" attribute
    bool missing;
  };
  // Only a type of 0 says that the hardware is missing; without the attribute nothing is known,
  // and that must not count as missing.
  const Case cases[] = {{"0\n", true}, {"4\n", false}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "no type");
    TempDir top;
    FakeTree fake(top.path());
    fake.folder("sys/dev/char/1:3");
    if (c.type) fake.file("sys/dev/char/1:3/type", c.type);
    EXPECT_EQ(uartMissing("/dev/null", fake.roots()), c.missing);
  }
  // Not a character device at all: nothing to say about a UART.
  tree.file("sys/dev/char/0:0/type", "0\n");
  // The node is a regular file, whose device numbers read as 0:0. The type 0 planted there would
  // give a wrong "missing" if the file type were not checked first.
  EXPECT_FALSE(uartMissing(tree.at("dev/ttyS1"), tree.roots()));
  EXPECT_FALSE(uartMissing(tree.at("dev/no-such-node"), tree.roots()));
}

TEST_F(PortScanTest, DeviceNameFollowsLinks) {
  EXPECT_EQ(deviceName(tree.at("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3B2C-if00-port0")),
            "ttyUSB0");
  // A link to nothing has no device name, and the answer is empty rather than the name of the
  // missing target.
  EXPECT_EQ(deviceName(tree.at("dev/serial/by-id/usb-Gone_Adapter_0001-if00-port0")), "");
  EXPECT_EQ(deviceName(tree.at("dev/ttyS0")), "ttyS0");
}

}  // namespace
}  // namespace tovral::test
