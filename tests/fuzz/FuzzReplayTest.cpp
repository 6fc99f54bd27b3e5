// Replays fuzz/corpus/<target>/ and fuzz/regressions/<target>/ through the
// fuzz targets, so that the normal suite keeps every input that ever failed
// passing, and the seeds exercise each target's properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

namespace tovral::fuzz {
namespace {

namespace fs = std::filesystem;

// Turns each registered target into one instance of a parameterised test, which gathers the
// target's files from two folders, reads them as raw bytes and hands them to the target's run
// function. A PropertyFailure thrown there is reported under the file's name. The last test checks
// the opposite direction, from folder to target. All paths start at this folder, which the build
// supplies as a macro.
const fs::path kFuzzDir = TOVRAL_FUZZ_DIR;

// The inputs of a folder in name order; dot files (.gitkeep) are not inputs.
std::vector<fs::path> inputsOf(const fs::path& folder) {
  std::vector<fs::path> files;
  // With an error code the iterator does not throw on a missing folder; the list just comes back
  // empty, and the calling test has its own checks for that.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
      files.push_back(entry.path());
  // Directory iteration has no defined order, so sorting keeps the replay order the same between
  // runs.
  std::sort(files.begin(), files.end());
  return files;
}

std::string contentOf(const fs::path& file) {
  // Binary mode keeps line ends and control bytes exactly as stored, since the target must see the
  // same bytes.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  // For an empty file this sets the fail bit of the string stream, but str() still returns an
  // empty string, so a zero-length input is replayed too.
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const Target& target : targets()) names.push_back(target.name);
  return names;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, EveryCorpusAndRegressionInputHolds) {
  const Target* target = findTarget(GetParam());
  ASSERT_NE(target, nullptr);
  const std::vector<fs::path> seeds = inputsOf(kFuzzDir / "corpus" / target->name);
  EXPECT_FALSE(seeds.empty()) << "no seeds in fuzz/corpus/" << target->name;
  // The regressions folder may hold no inputs, but it must exist; seeds are required above.
  EXPECT_TRUE(fs::is_directory(kFuzzDir / "regressions" / target->name))
      << "no folder fuzz/regressions/" << target->name;
  std::vector<fs::path> inputs = seeds;
  for (const fs::path& file : inputsOf(kFuzzDir / "regressions" / target->name))
    inputs.push_back(file);
  for (const fs::path& file : inputs) {
    const std::string input = contentOf(file);
    const std::string name = fs::relative(file, kFuzzDir).string();
    // The failure is recorded without leaving the loop, so one bad file does not hide later ones.
    // Other exception types are not caught here and end this instance.
    try {
      target->run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    } catch (const PropertyFailure& failure) {
      ADD_FAILURE() << name << ": " << failure.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(targetNames()),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "a-b"
                           // becomes "a_b"; names that differ only in that character would
                           // collide.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(FuzzTargets, EachHasItsCorpusFolder) {
  // A folder without a target would never be replayed.
  for (const auto& entry : fs::directory_iterator(kFuzzDir / "corpus"))
    EXPECT_NE(findTarget(entry.path().filename().string()), nullptr)
        << "fuzz/corpus/" << entry.path().filename().string() << " belongs to no target";
  for (const auto& entry : fs::directory_iterator(kFuzzDir / "regressions"))
    EXPECT_NE(findTarget(entry.path().filename().string()), nullptr)
        << "fuzz/regressions/" << entry.path().filename().string() << " belongs to no target";
}

}  // namespace
}  // namespace tovral::fuzz
