/*
 * Covers what the terminal sends and what it remembers. prepareSend turns typed UTF-8 into Latin-1
 * bytes, adds a checksum and a line end as chosen, and gives either the bytes or a problem text.
 * The history, the saved commands and the choices are each written to an ini file and loaded from
 * it through a newly built IniFile, so the comparisons are with what the file holds. They can
 * share that file with other settings, so a save has to leave foreign sections alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/IniFile.h"
#include "core/protocol/Sentence.h"
#include "core/terminal/TermSend.h"
#include "support/DeviceFixture.h"

namespace tovral {
namespace {

using namespace std::string_literals;

struct SendCase {
  const char* legend;
  std::string typed;  // UTF-8
  SendChoices choices;
  std::string wire;
};

TEST(PrepareSend, PutsOnTheWireWhatTheChoicesSay) {
  // In the last row the sum runs over the converted bytes: 41^2C^E9 = 84 in hex, where the UTF-8
  // bytes C3 A9 would give 07. substr(0, 7) keeps $, three bytes, * and two digits, and so drops
  // the line end that the row does not ask for.
  const std::vector<SendCase> cases = {
      {"no line end", "$RLE", {LineEnd::None, false}, "$RLE"},
      {"CR", "$RLE", {LineEnd::CR, false}, "$RLE\r"},
      {"LF", "$RLE", {LineEnd::LF, false}, "$RLE\n"},
      {"CR LF", "$RLE", {LineEnd::CRLF, false}, "$RLE\r\n"},
      {"framed", "$RDM,1", {LineEnd::CRLF, true}, "$RDM,1*46\r\n"},
      {"framed, the chosen end", "$RDM,1", {LineEnd::LF, true}, "$RDM,1*46\n"},
      {"framed, no end", "$RDM,1", {LineEnd::None, true}, "$RDM,1*46"},
      {"a sum of its own goes as written", "$RDM,1*00", {LineEnd::CRLF, true}, "$RDM,1*00\r\n"},
      {"no $, no frame", "RDM,1", {LineEnd::CRLF, true}, "RDM,1\r\n"},
      {"empty text sends the end alone", "", {LineEnd::CRLF, false}, "\r\n"},
      {"Latin-1 letters as their bytes",
       "$E,\xc3\xa9\xc2\xb0",
       {LineEnd::None, false},
       "$E,\xe9\xb0"},
      {"framed over Latin-1 bytes",
       "$A,\xc3\xa9",
       {LineEnd::None, true},
       frameSentence("A,\xe9").substr(0, 7)},
  };
  for (const SendCase& c : cases) {
    const PreparedSend sent = prepareSend(c.typed, c.choices);
    EXPECT_EQ(sent.bytes, c.wire) << c.legend;
    EXPECT_TRUE(sent.problem.empty()) << c.legend;
  }
}

TEST(PrepareSend, RefusesWhatTheLineCannotTakeAndSendsNothing) {
  const std::string longest(kSendTextLimit, 'A');
  EXPECT_EQ(prepareSend(longest, {LineEnd::None, false}).bytes, longest);
  // 255 characters of two UTF-8 bytes each are still 255 characters.
  std::string accented;
  for (std::size_t i = 0; i < kSendTextLimit; ++i) accented += "\xc3\xa9";
  EXPECT_EQ(prepareSend(accented, {LineEnd::None, false}).bytes.size(), kSendTextLimit);

  // Two texts of 256 characters, a euro sign that Latin-1 lacks, a UTF-8 lead byte without its
  // second byte, and FF, which no UTF-8 text contains. One bad character refuses the whole text;
  // nothing is cut or replaced.
  for (const std::string& refused :
       {longest + "A", accented + "e", "euro \xe2\x82\xac"s, "bad \xc3"s, "bad \xff"s}) {
    const PreparedSend sent = prepareSend(refused, {LineEnd::CRLF, true});
    EXPECT_TRUE(sent.bytes.empty()) << refused;
    EXPECT_NE(sent.problem.find("Nothing was sent"), std::string::npos) << sent.problem;
  }
  EXPECT_NE(prepareSend(longest + "A", {}).problem.find("256 characters"), std::string::npos);
}

TEST(Latin1, RoundTripsEveryByte) {
  std::string all;
  // Runs from 1 to 255, leaving NUL out. Bytes from 80 hex up take two bytes each in UTF-8, so the
  // text in between is 127 + 2 * 128 = 383 bytes long.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(latin1FromUtf8(utf8FromLatin1(all)), all);
}

TEST(TermHistoryTest, WalksOlderAndNewerBackToTheDraft) {
  TermHistory history;
  EXPECT_FALSE(history.older("typed"));
  // A command equal to the one before it is not added again, nor is an empty one, so five calls
  // leave three entries.
  for (const char* c : {"$RLE", "$RDM,1", "$RDM,1", "$RGO"}) history.add(c);
  history.add("");
  EXPECT_EQ(history.entries(), (std::vector<std::string>{"$RLE", "$RDM,1", "$RGO"}));

  EXPECT_FALSE(history.newer()) << "no walk under way";
  // The first step back keeps its argument as the draft, which newer returns once it passes the
  // newest entry. Arguments of later steps in the same walk are not used.
  EXPECT_EQ(history.older("dra"), "$RGO");
  EXPECT_EQ(history.older("ignored"), "$RDM,1");
  EXPECT_EQ(history.older(""), "$RLE");
  EXPECT_FALSE(history.older("")) << "the oldest stays";
  EXPECT_EQ(history.newer(), "$RDM,1");
  EXPECT_EQ(history.newer(), "$RGO");
  EXPECT_TRUE(history.walking());
  EXPECT_EQ(history.newer(), "dra");
  EXPECT_FALSE(history.walking());
  EXPECT_FALSE(history.newer());

  history.older("x");
  history.add("$RNM");  // sending ends the walk
  // The walk stood on $RGO. Had add not ended it, this step would go on from there instead of
  // starting at the newest entry.
  EXPECT_EQ(history.older(""), "$RNM");
}

TEST(TermHistoryTest, KeepsTheLastHundred) {
  TermHistory history;
  for (int i = 0; i < 130; ++i) history.add("cmd" + std::to_string(i));
  ASSERT_EQ(history.entries().size(), TermHistory::kCapacity);
  // 130 added and 100 kept: the oldest 30, cmd0 to cmd29, are gone.
  EXPECT_EQ(history.entries().front(), "cmd30");
  EXPECT_EQ(history.entries().back(), "cmd129");
}

TEST(TermHistoryTest, SavedAndReadBackExactlyBesideOtherSettings) {
  test::TempDir dir;
  const std::string ini = dir.file("Tovral.ini");
  dir.write("Tovral.ini", "[Port]\r\nCom=1\r\n");
  TermHistory history;
  // Texts that a plain ini value could lose or change: outer blanks, quotes, a backslash sequence
  // that must not turn into the letter A, the ini's own = and ;, bytes above 7F and a tab.
  const std::vector<std::string> odd = {
      "  blanks around  ", "\"quoted\"", "back\\slash \\x41", "a=b;c", "\xe9t\xe9", "tab\there"};
  for (const std::string& c : odd) history.add(c);
  history.save(ini);

  TermHistory again;
  again.load(IniFile(ini));
  EXPECT_EQ(again.entries(), odd);
  EXPECT_EQ(IniFile(ini).readInteger("Port", "Com", 0), 1) << "other sections stay";

  // A shorter history leaves no stale entries behind.
  TermHistory one;
  one.add("only");
  one.save(ini);
  // This object still holds the six odd entries, so load has to replace its list, not add to it.
  again.load(IniFile(ini));
  EXPECT_EQ(again.entries(), std::vector<std::string>{"only"});
}

TEST(TermHistoryTest, AFileThatCannotBeWrittenIsAnErrorAndStaysWhole) {
  test::TempDir dir;
  TermHistory history;
  history.add("$RLE");
  // A folder where the file should be: the store refuses it.
  std::filesystem::create_directory(dir.file("Tovral.ini"));
  EXPECT_THROW(history.save(dir.file("Tovral.ini")), IniWriteError);
  EXPECT_TRUE(dir.storeLeftovers().empty());
}

TEST(SavedCommandsTest, NineSlotsKeptInTheIni) {
  test::TempDir dir;
  SavedCommands saved;
  saved.set(1, "$RDM,1");
  saved.set(9, " $RLE ");
  // Slots run from 1 to 9. Setting one outside that range does nothing, and reading slot 10 gives
  // an empty text, as an unused slot does.
  saved.set(0, "ignored");
  saved.set(10, "ignored");
  saved.save(dir.file("Tovral.ini"));
  SavedCommands again;
  again.load(IniFile(dir.file("Tovral.ini")));
  EXPECT_EQ(again.at(1), "$RDM,1");
  EXPECT_EQ(again.at(9), " $RLE ");
  EXPECT_EQ(again.at(5), "");
  EXPECT_EQ(again.at(10), "");
}

TEST(TerminalChoicesTest, DefaultsAndRoundTrip) {
  test::TempDir dir;
  const std::string ini = dir.file("Tovral.ini");
  // No ini has been written yet, so these are the values for a missing file.
  TerminalChoices defaults = loadTerminalChoices(IniFile(ini));
  EXPECT_EQ(defaults.send.lineEnd, LineEnd::CRLF);
  EXPECT_FALSE(defaults.send.addChecksum || defaults.hexView || defaults.timeStamps ||
               defaults.markChecksums);

  for (LineEnd end : {LineEnd::None, LineEnd::CR, LineEnd::LF, LineEnd::CRLF}) {
    TerminalChoices choices;
    choices.send = {end, true};
    // Hex view is on for CR alone and marking off for LF alone, so the two differ in some rounds
    // and a mix-up of their keys would show.
    choices.hexView = end == LineEnd::CR;
    choices.timeStamps = true;
    choices.markChecksums = end != LineEnd::LF;
    saveTerminalChoices(ini, choices);
    const TerminalChoices back = loadTerminalChoices(IniFile(ini));
    EXPECT_EQ(back.send.lineEnd, end);
    EXPECT_TRUE(back.send.addChecksum);
    EXPECT_EQ(back.hexView, choices.hexView);
    EXPECT_EQ(back.markChecksums, choices.markChecksums);
  }
  dir.write("Tovral.ini", "[Terminal]\r\nLineEnd=CRLF?\r\n");
  EXPECT_EQ(loadTerminalChoices(IniFile(ini)).send.lineEnd, LineEnd::CRLF) << "unknown: default";
}

}  // namespace
}  // namespace tovral
