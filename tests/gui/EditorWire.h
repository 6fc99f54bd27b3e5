// What an editing action's wire may show of the keep-alive: only while the
// editor was shown, that is after the last read and before the first write.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tovral::test {

// lines as the device's transcript holds them; returns how many keep-alives
// there were.
inline int expectKeepAlivesOnlyWhileEditing(const std::vector<std::string>& lines) {
  std::size_t lastRead = 0, firstWrite = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("$RLE,", 0) == 0) lastRead = i;
    if (lines[i].rfind("$REE,", 0) == 0) firstWrite = std::min(firstWrite, i);
  }
  int keepAlives = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "1") continue;
    ++keepAlives;
    EXPECT_TRUE(i > lastRead && i < firstWrite) << "keep-alive at line " << i;
  }
  return keepAlives;
}

}  // namespace tovral::test
