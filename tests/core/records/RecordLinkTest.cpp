// Record memory exchanges against the simulated device: four-digit addresses
// on the wire, the memo echo, failures raised, and the cursor. How each kind
// of reply ends an exchange is the byte exchange's table
// (protocol/ByteExchangeTest.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/protocol/Sentence.h"
#include "support/RecordDeviceTest.h"

namespace tovral::test {
namespace {

using RecordLinkTest = RecordDeviceTest;

TEST_F(RecordLinkTest, AddressesAreFourUpperCaseDigitsChecksumLowerCase) {
  device->setMemory(0x03FF, 9);
  device->setMemory(0x0408, 0x4A);
  EXPECT_EQ(link->ReadRecordByte(0x03FF), 9);
  EXPECT_EQ(link->ReadRecordByte(0x0408), 0x4A);
  link->WriteRecordByte(0x0400, 0x41);
  link->WriteRecordByte(0x1ABC, 0xFE);
  // The checksum is the XOR of the characters between $ and *. In RLE,03FF the command and comma
  // give 0x77 and the digits 0x03, so 74; the digits of 0408 give 0x0C, so 7b, which also shows
  // the lower case.
  EXPECT_EQ(wire(), (std::vector<std::string>{"$RLE,03FF*74", "$RLE,0408*7b", "$REE,0400,41*53",
                                              "$REE,1ABC,FE*20"}));
  EXPECT_EQ(device->memory(0x0400), 0x41);
  EXPECT_EQ(device->memory(0x1ABC), 0xFE);
}

TEST_F(RecordLinkTest, MemoEchoesOneRequestLineAndTheReplyAsReceived) {
  device->setMemory(0x0400, 0x41);
  EXPECT_EQ(link->ReadRecordByte(0x0400), 0x41);
  link->WriteRecordByte(0x0400, 0x42);
  // The read request is echoed without its line ending, while the write request and both replies
  // keep theirs. Comparing whole strings pins that difference.
  EXPECT_EQ(host.memo, (std::vector<std::string>{"==>$RLE,0400*73", "<==$RLE,41*72\r\n",
                                                 "==>$REE,0400,42*50\r\n", "<==$REE,OK*7a\r\n"}));
}

TEST_F(RecordLinkTest, ExchangesLeaveTheGaugeAlone) {
  link->ReadRecordByte(0x0400);
  link->WriteRecordByte(0x0400, 1);
  link->RecordAddress = 0x0400;
  link->ReadNextChar();
  link->WriteNextByte(2);
  // Progress is counted in records by the read and write passes, so a single exchange must not
  // move the gauge as well.
  EXPECT_EQ(host.gaugeMaximum, -1);
  EXPECT_TRUE(host.gaugePositions.empty());
}

TEST_F(RecordLinkTest, FailureCarriesNotAnswer) {
  addDeviceFault(*device, "RLE", devsim::Fault::NoReply);
  try {
    link->ReadRecordByte(0x0400);
    // Reached if the read returns normally, since a missing exception would otherwise let the try
    // block pass unnoticed.
    FAIL() << "no error raised";
  } catch (const ExchangeError& error) {
    EXPECT_STREQ(error.what(), "Not answer!");
  }
  // Nothing came back: only the request is in the memo.
  EXPECT_EQ(host.memo, std::vector<std::string>{"==>$RLE,0400*73"});
  // Has to be an ASSERT, because the next lines index the first fault.
  ASSERT_EQ(trace.faults.size(), 1u);
  EXPECT_EQ(trace.faults[0].address, 0x0400);
  EXPECT_EQ(trace.faults[0].why, "no reply within 1000 ms");
}

TEST_F(RecordLinkTest, CursorReadsAndWritesConsecutiveBytes) {
  // The explicit length is needed: the data starts with a zero byte, which would end a plain C
  // string at once.
  device->setMemory(0x0400, std::string("\x00\x1F\x20\x41\x7F\x80\xFF\x01", 8));
  link->RecordAddress = 0x0400;
  std::string chars;
  for (int i = 0; i < 8; ++i) chars += link->ReadNextChar();
  EXPECT_EQ(chars, std::string("   A\x7F   ", 8));
  EXPECT_EQ(link->RecordAddress, 0x0408);

  link->RecordAddress = 0x0400;
  // Unlike ReadNextChar, the text variant hands the zero byte through, so a caller can see where a
  // message ends. The 0x1F after it still becomes a space.
  EXPECT_EQ(link->ReadNextTextChar(), '\0');
  EXPECT_EQ(link->ReadNextTextChar(), ' ');
  EXPECT_EQ(link->RecordAddress, 0x0402);

  link->RecordAddress = 0x0500;
  for (char c : std::string("ab")) link->WriteNextByte(static_cast<std::uint8_t>(c));
  EXPECT_EQ(link->RecordAddress, 0x0502);
  EXPECT_EQ(memoryText(*device, 0x0500, 2), "ab");
}

TEST_F(RecordLinkTest, FailedCursorOperationLeavesTheCursorOnTheFailingByte) {
  addDeviceFault(*device, "RLE", devsim::Fault::WrongChecksum, 0x0401);
  addDeviceFault(*device, "REE", devsim::Fault::NoReply, 0x0601);
  link->RecordAddress = 0x0400;
  link->ReadNextChar();
  EXPECT_THROW(link->ReadNextChar(), ExchangeError);
  // The cursor moves on after a successful exchange, so a failed one can be repeated at the same
  // address.
  EXPECT_EQ(link->RecordAddress, 0x0401);
  // The fault is still in place, so reading the same byte through the other method fails too and
  // again leaves the cursor at 0x0401.
  EXPECT_THROW(link->ReadNextTextChar(), ExchangeError);
  EXPECT_EQ(link->RecordAddress, 0x0401);

  link->RecordAddress = 0x0600;
  link->WriteNextByte(1);
  EXPECT_THROW(link->WriteNextByte(2), ExchangeError);
  EXPECT_EQ(link->RecordAddress, 0x0601);
}

TEST_F(RecordLinkTest, CursorWrapsPastFFFF) {
  // The 'A' comes from this scripted reply, so the test does not depend on what the device holds
  // at 0xFFFF.
  replaceNextReply(*device, "RLE", frameSentence("RLE,41"));
  link->RecordAddress = 0xFFFF;
  EXPECT_EQ(link->ReadNextChar(), 'A');
  EXPECT_EQ(link->RecordAddress, 0x0000);
  EXPECT_EQ(wire().back(), "$RLE,FFFF*77");
}

TEST(RecordChars, ControlAndHighBytesReadAsSpaces) {
  struct Case {
    std::uint8_t byte;
    char asChar;
    char asText;
  };
  // The two conversions differ for 0x00 alone. The cases sit on the edges of the ranges: 0x1F and
  // 0x80 turn into spaces, 0x7F passes unchanged.
  const Case cases[] = {
      {0x00, ' ', '\0'}, {0x01, ' ', ' '},   {0x1F, ' ', ' '}, {0x20, ' ', ' '},
      {0x41, 'A', 'A'},  {0x7F, 0x7F, 0x7F}, {0x80, ' ', ' '}, {0xFF, ' ', ' '},
  };
  for (const auto& c : cases) {
    // Without the cast the byte would be printed as a character, unreadable for most of these
    // values.
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(recordChar(c.byte), c.asChar);
    EXPECT_EQ(recordTextChar(c.byte), c.asText);
  }
}

}  // namespace
}  // namespace tovral::test
