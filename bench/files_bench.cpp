// Reading the files the program keeps, at sizes far beyond real ones, to show
// that a use parses a file once and looks keys up without walking it:
//
// CaptionRows: the rows of the command table from a Vyxstr.ini whose section
// "Commands" holds 60 000 caption keys (about 0.9 MB), as a table action
// builds them before it reads the device.
// GcfLoad: a .gcf of 1 MiB (the size limit; its keys first, then comment
// lines) loaded into the General settings form: about 40 lookups.
// OverLimit: the same .gcf followed by 20 MB of line feeds, refused by its
// size before it is read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/ConfigTables.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/files/BoundedRead.h"
#include "core/files/IniFile.h"

namespace {

using namespace tovral;

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/tovral-bench-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(file(name), std::ios::binary) << content;
    return file(name);
  }

 private:
  std::string path_;
};

std::string manyCaptions(int count) {
  std::string text = "[Commands]\r\n";
  for (int i = count; i >= 1; --i)
    text += "L" + std::to_string(i) + "=C" + std::to_string(i) + "\r\n";
  return text;
}

std::string fullGcf() {
  std::string text = "[GCF]\r\ne_APN=internet.example\r\ne_TT=300\r\ne_Rt=400\r\ne_z24=5\r\n";
  while (text.size() + 40 < kIniFileLimit) text += "; a comment line of some length here\r\n";
  return text;
}

void CaptionRows(benchmark::State& state) {
  Folder folder;
  const std::string path = folder.write("Vyxstr.ini", manyCaptions(60000));
  for (auto _ : state) {
    const TableRows rows = buildTableRows(kCommandMode, IniFile(path));
    if (rows.rowCount() != 35) state.SkipWithError("not every row has its caption");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(CaptionRows)->Unit(benchmark::kMillisecond);

void GcfLoad(benchmark::State& state) {
  Folder folder;
  const std::string path = folder.write("site.gcf", fullGcf());
  for (auto _ : state) {
    GeneralSettingsForm form;
    loadGcf(IniFile(path), form);
    if (form.text("e_APN") != "internet.example") state.SkipWithError("e_APN not loaded");
    benchmark::DoNotOptimize(form);
  }
}
BENCHMARK(GcfLoad)->Unit(benchmark::kMillisecond);

void OverLimit(benchmark::State& state) {
  Folder folder;
  const std::string path = folder.write("site.gcf", fullGcf() + std::string(20'000'000, '\n'));
  for (auto _ : state) {
    GeneralSettingsForm form;
    try {
      loadGcf(IniFile(path), form);
      state.SkipWithError("an over-limit file was loaded");
    } catch (const IniReadError&) {
    }
  }
}
BENCHMARK(OverLimit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
