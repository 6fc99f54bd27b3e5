// Where the byte exchanges report what they do: the memo lines of every
// sentence sent and received, and the gauge. The main window implements it
// (through ActionHost); tests implement it to record what an exchange shows.
// Memo texts are bytes as sent or received.
#pragma once

#include <string>
#include <vector>

namespace tovral {

class ExchangeOutput {
 public:
  virtual ~ExchangeOutput() = default;
  // Adds one line at the end of Memo1. A CR LF inside the text breaks the line
  // there, as the memo shows it.
  virtual void addMemoLine(const std::string& bytes) = 0;
  // The same for several lines in a row; a window adds them in one edit.
  virtual void addMemoLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) addMemoLine(line);
  }
  virtual void setGaugeMaximum(int maximum) = 0;
  // A position above the maximum shows as full.
  virtual void setGaugePosition(int position) = 0;
  // What the batch under way has done of its total and the time left
  // ("Reading record 12 of 40, 0:18 left"), each time it moves on.
  virtual void showProgress(const std::string& text) { (void)text; }
  // One exchange is over (answered or not): for a progress of its own.
  virtual void exchanged() {}
};

}  // namespace tovral
