/*
 * Checks that checksums are appended to device sentences and checked again on replies, through
 * tables of inputs with the expected outcomes. The checksum is the XOR of the characters between
 * the first one and the first star, written as two lower-case hex digits. One table has a template
 * changed in place, another asks for a plain verdict on a reply. The last tests build sentences
 * from bare bodies and pass them to the verifier, which ties the two directions together.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/protocol/Sentence.h"

namespace tovral {
namespace {

struct FrameCase {
  const char* legend;
  std::string before;
  std::string after;
};

// For "$RLE,4A*00" the XOR of 52, 4C, 45, 2C, 34 and 41 (hex) is 02. What follows the star is
// dropped and replaced by digits, CR and LF, so the length of the old tail does not matter.
class AppendChecksumTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(AppendChecksumTest, FramesTheTemplate) {
  std::string sentence = GetParam().before;
  AppendChecksum(sentence);
  EXPECT_EQ(sentence, GetParam().after) << GetParam().legend;
}

INSTANTIATE_TEST_SUITE_P(
    Templates, AppendChecksumTest,
    ::testing::Values(
        FrameCase{"log count request with CR LF placeholder", "$RDM,1*00\r\n", "$RDM,1*46\r\n"},
        FrameCase{"erase request: lower-case digits", "$RNM,1*00\r\n", "$RNM,1*4c\r\n"},
        FrameCase{"memory read with bare placeholder", "$RLE,4A*00", "$RLE,4A*02\r\n"},
        FrameCase{"no placeholder at all", "$RLE,4A*", "$RLE,4A*02\r\n"},
        FrameCase{"old checksum replaced", "$RNM,1*4c\r\n", "$RNM,1*4c\r\n"},
        FrameCase{"tail longer than four characters", "$RLE,4A*00\r\nXY", "$RLE,4A*02\r\n"},
        FrameCase{"only the first star counts", "$AB*C*00", "$AB*03\r\n"},
        FrameCase{"bytes above 127", std::string("$\xC1\x80\x01*00"),
                  std::string("$\xC1\x80\x01*40\r\n")},
        FrameCase{"text without star left alone", "$RDM,1", "$RDM,1"},
        FrameCase{"empty text left alone", "", ""},
        FrameCase{"star first: nothing to sum", "*00", "*00\r\n"}));

struct VerifyCase {
  const char* legend;
  std::string reply;
  // The verdict is about form as well as sum: "$AB*03" has the right sum but its star comes one
  // place too early, so it is expected to fail.
  bool valid;
};

class VerifyChecksumTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyChecksumTest, Checks) {
  EXPECT_EQ(VerifyChecksum(GetParam().reply), GetParam().valid) << GetParam().legend;
}

// Cases with a NUL pass an explicit length to std::string, since a plain literal would end at the
// NUL. The stray "x" case shows what is skipped: with "$" (24 hex) summed too, 46 becomes 62.
INSTANTIATE_TEST_SUITE_P(
    Replies, VerifyChecksumTest,
    ::testing::Values(
        VerifyCase{"good reply with line end", "$RDM,1*46\r\n", true},
        VerifyCase{"upper-case digits", "$RNM,1*4C\r\n", true},
        VerifyCase{"lower-case digits", "$RNM,1*4c\r\n", true},
        VerifyCase{"without line end", "$RLE,4A*02", true},
        VerifyCase{"wrong checksum", "$RNM,1*4d\r\n", false},
        VerifyCase{"one digit at the end, matching", "$RLE,4A*2", true},
        VerifyCase{"one digit at the end, not matching", "$RLE,4A*3", false},
        VerifyCase{"one digit followed by CR", "$RLE,4A*2\r", false},
        VerifyCase{"no digits", "$RLE,4A*", false},
        VerifyCase{"no digits but a line end", "$RLE,4A*\r\n", false},
        VerifyCase{"no star", "$RLE,4A\r\n", false}, VerifyCase{"empty", "", false},
        VerifyCase{"star at position 4 even with a right sum", "$AB*03", false},
        VerifyCase{"star at position 5", "$ABC*40", true},
        VerifyCase{"first character skipped whatever it is", "XRDM,1*46", true},
        VerifyCase{"stray character before $: the $ is summed", "x$RDM,1*46", false},
        VerifyCase{"stray character before $ with the sum that counts it", "x$RDM,1*62", true},
        VerifyCase{"non-hex first digit", "$RDM,1*G6", false},
        VerifyCase{"non-hex second digit", "$RDM,1*4G", false},
        VerifyCase{"blank as digit", "$RDM,1* 6", false},
        VerifyCase{"anything after the digits ignored", "$RDM,1*46garbage", true},
        VerifyCase{"only the first star counts", "$RDM,1*46*99", true},
        // The sum of "R\0M,1" is that of "RM,1": a NUL slipped in is unseen by
        // the sum, and a NUL is no character of a sentence.
        VerifyCase{"NUL inside the body", std::string("$R\0M,1*02", 9), false},
        VerifyCase{"NUL as the first character, skipped", std::string("\0RDM,1*46", 9), true},
        VerifyCase{"NUL after the checksum digits", std::string("$RDM,1*46\0", 10), true},
        VerifyCase{"bytes above 127", std::string("$\xC1\x80\x01*40"), true}));

TEST(FrameSentenceTest, FramesBodies) {
  EXPECT_EQ(frameSentence("RLE,4A"), "$RLE,4A*02\r\n");
  EXPECT_EQ(frameSentence("RDM,1"), "$RDM,1*46\r\n");
  EXPECT_EQ(frameSentence("RNM,1"), "$RNM,1*4c\r\n");
}

TEST(FrameSentenceTest, FramedSentencesVerify) {
  for (const char* body : {"RLE,00", "REE,1F,05", "RLE,1000", "REE,0FFF,A5", "RGO,1", "RSA,2"}) {
    const std::string sentence = frameSentence(body);
    EXPECT_TRUE(VerifyChecksum(sentence)) << sentence;
    // Dropping four characters removes the two digits, CR and LF, so the star must still be the
    // last character left.
    EXPECT_EQ(sentence.substr(0, sentence.size() - 4), std::string("$") + body + "*") << sentence;
  }
}

}  // namespace
}  // namespace tovral
