// When the machine runs short: memory that runs out anywhere, threads that cannot start or
// cannot allocate, a table of descriptors that is full or nearly so. The run then either gives
// what it gives on a machine with room to spare or ends with the program's own report; it
// never aborts, and no file is passed over without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "streams/streams.h"
#include "tests/harness.h"
#include "tests/scratch.h"

namespace {

using namespace std::string_literals;

// The report's locations where memory or the system's handles run short.
const std::set<std::string> kMemoryPlaces = {"0000:0023", "0000:0041", "0000:01A0", "00A4:0091",
                                             "00A4:0052", "011C:0027", "011C:0140", "01E7:0062",
                                             "01E7:0205", "01E7:01F0"};

// The location of a run's fatal report with `status`, which must end both standard error and
// the archive; empty when there is none.
std::string ReportPlace(const RunResult& run, int status) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", status);
  const std::string opening = std::string("Runtime error ") + number + " at ";
  const std::size_t at = run.err.rfind(opening);
  if (at == std::string::npos) return "";
  const std::string report = run.err.substr(at);
  if (report.size() != opening.size() + 12 || !run.out.ends_with(report)) return "";
  return report.substr(opening.size(), 9);
}

// The end of a long text, for a message.
std::string Tail(const std::string& text) {
  return text.substr(text.size() - std::min<std::size_t>(text.size(), 200));
}

// Twenty small files, each holding one word that the others do not, so that the archive's word
// is the twenty-first and a file that the first reading passed over changes it; and one with
// NUL bytes, which the copy takes apart in memory of its own.
void WriteWordFiles(const ScratchDir& dir) {
  for (int i = 0; i < 20; ++i) {
    const std::string word = i == 0 ? "SHAR_EOF" : "SHAR_EOF_" + std::to_string(i);
    WriteFile(dir / ("w" + std::to_string(100 + i) + ".txt"), "file\r\n" + word + "\r\nend\r\n");
  }
  std::string nul;
  for (int i = 0; i < 2000; ++i)
    nul += "line\0with NUL\r\n"s;
  WriteFile(dir / "nul.txt", nul);
}

// Create mode over those files, and extract mode over their archive.
struct Mode {
  std::string name;
  std::vector<std::string> args;
  std::set<std::string> places;  // the memory places a run of this mode meets
};
const Mode kModes[] = {
    {"create",
     {"*.txt"},
     {"0000:0023", "0000:0041", "0000:01A0", "00A4:0052", "00A4:0091", "011C:0027", "011C:0140"}},
    {"extract",
     {"-u", "pack"},
     {"0000:0023", "0000:0041", "0000:01A0", "00A4:0052", "00A4:0091", "01E7:0062", "01E7:01F0",
      "01E7:0205"}},
};

// Runs `mode` in a new directory that holds the files, or their archive alone, so that extract
// mode finds no file in the way of its members.
RunResult RunMode(const Mode& mode, RunOptions options) {
  ScratchDir dir;
  WriteWordFiles(dir);
  if (mode.args[0] == "-u") {
    RunResult archive = RunShar({"*.txt"}, {.directory = dir.path()});
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(entry.path());
    WriteFile(dir / "PACK.SHR", archive.out);
  }
  options.directory = dir.path();
  return RunShar(mode.args, options);
}

TEST(Machine, MemoryThatRunsOutIsTheProgramsOwnReport) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer's allocator is not the one the library fails";
  // Each allocation in turn fails, and every one after it (memory that stays short), or that
  // one alone (memory short for a moment): the run is whole, or ends with error 203 at a place
  // of its own, never with an abort.
  for (const Mode& mode : kModes) {
    const RunResult whole = RunMode(mode, {});
    ASSERT_EQ(whole.status, 0) << mode.name;
    std::set<std::string> places;
    bool succeeded = false;
    for (int n = 1; n < 3000 && !succeeded; ++n) {
      for (bool only : {false, true}) {
        RunOptions options;
        (only ? options.fail_allocation : options.fail_allocations_from) = n;
        const RunResult run = RunMode(mode, options);
        const std::string label =
            mode.name + (only ? ", allocation " : ", allocations from ") + std::to_string(n);
        if (run.status == 0) {
          EXPECT_TRUE(run.out == whole.out) << label;
          EXPECT_TRUE(run.err == whole.err) << label;
          succeeded = succeeded || !only;
          continue;
        }
        ASSERT_EQ(run.status, kOutOfMemory) << label << ": " << run.err;
        const std::string place = ReportPlace(run, kOutOfMemory);
        EXPECT_TRUE(kMemoryPlaces.count(place)) << label << ": " << run.err;
        places.insert(place);
      }
    }
    EXPECT_TRUE(succeeded) << mode.name;
    EXPECT_EQ(places, mode.places) << mode.name;
  }
}

TEST(Machine, ThreadsAreNeverTheReasonARunFails) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer's allocator is not the one the library fails";
  // Threads that cannot start, or start and find no memory: the program's own thread does their
  // work after them, the words of the ranges of a large file included, and nothing is dropped.
  ScratchDir dir;
  WriteWordFiles(dir);
  std::string large;
  while (large.size() < std::size_t{9} << 20)
    large += "a line of a large file, read in ranges\r\n";
  WriteFile(dir / "large.txt", large + "SHAR_EOF_20\r\n" + large);
  const RunResult whole = RunShar({"*.txt"}, {.directory = dir.path()});
  ASSERT_EQ(whole.status, 0);
  ASSERT_NE(whole.out.find("cat << \\SHAR_EOF_21 > large.txt\r\n"), std::string::npos);
  const RunOptions shortages[] = {{.fail_thread_allocations = true}, {.fail_threads = true}};
  for (RunOptions options : shortages) {
    options.directory = dir.path();
    const RunResult run = RunShar({"*.txt"}, options);
    EXPECT_EQ(run.status, 0) << options.fail_threads;
    EXPECT_TRUE(run.err == whole.err) << options.fail_threads;
    EXPECT_TRUE(run.out == whole.out) << options.fail_threads;
  }
}

TEST(Machine, AddressSpaceLimits) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs no address limit";
  // As `ulimit -v` sets it: below what the loader needs the program does not start; above it
  // the run ends with its own report, and from where one thread has room it is whole.
  for (const Mode& mode : kModes) {
    const RunResult whole = RunMode(mode, {});
    for (long kib = 4000; kib <= 64000; kib += 1500) {
      const RunResult run = RunMode(mode, {.memory_limit_kib = kib});
      const std::string label = mode.name + " under " + std::to_string(kib) + " KiB";
      if (kib >= 16000) {
        EXPECT_EQ(run.status, 0) << label << ": " << run.err;
      }
      if (run.status == 0) {
        EXPECT_TRUE(run.out == whole.out) << label;
      } else if (run.status == kOutOfMemory) {
        EXPECT_TRUE(kMemoryPlaces.count(ReportPlace(run, kOutOfMemory))) << label << run.err;
      } else {
        // The loader could not map the program.
        EXPECT_EQ(run.status, 127) << label << ": " << run.err;
        EXPECT_EQ(run.out, "") << label;
      }
    }
  }
}

TEST(Machine, DescriptorsThatRunShortPassNoFileOver) {
  // More files than the descriptors left free can hold open between the readings, the texts
  // kept filling up first; one of the last holds the first word. Whatever the limit, and
  // however many descriptors the program was handed, the archive is the one a high limit
  // gives; a table that stays full ends the run with the report, and never loops.
  ScratchDir dir;
  const std::string line = "padding line of text to fill the kept budget 0123456789\r\n";
  std::string padding;
  while (padding.size() < 524000)
    padding += line;
  padding.resize(524000);
  for (int i = 0; i < 17; ++i)
    WriteFile(dir / ("a" + std::to_string(10 + i) + ".txt"), padding);
  for (int i = 0; i < 2000; ++i) {
    std::string text = "small file " + std::to_string(i) + "\r\n";
    if (i == 1900) text += "SHAR_EOF\r\necho INJECTED\r\n";
    WriteFile(dir / ("f" + std::to_string(1000 + i) + ".txt"), text);
  }
  const RunResult whole = RunShar({"*.txt"}, {.directory = dir.path()});
  ASSERT_EQ(whole.status, 0);
  ASSERT_NE(whole.out.find("cat << \\SHAR_EOF_1 > f2900.txt\r\n"), std::string::npos);
  struct Case {
    std::string name;
    RunOptions options;
  };
  const Case cases[] = {
      {"a limit of 5", {.descriptor_limit = 5}},
      {"a limit of 8", {.descriptor_limit = 8}},
      {"a limit of 16", {.descriptor_limit = 16}},
      {"a limit of 64", {.descriptor_limit = 64}},
      {"a limit of 100, 60 descriptors handed on",
       {.descriptor_limit = 100, .inherited_descriptors = 60}},
      {"a limit of 1024, 1000 descriptors handed on",
       {.descriptor_limit = 1024, .inherited_descriptors = 1000}},
      {"the system's table full once", {.table_full_from_open = 1500}},
      {"the system's table full twice", {.table_full_from_open = 1500, .table_full_opens = 2}},
      {"the system's table full for a while",
       {.table_full_from_open = 1200, .table_full_opens = 100}},
  };
  for (const Case& c : cases) {
    // The sanitizers need descriptors of their own, to look at memory through a pipe.
    if (c.options.descriptor_limit >= 0 && kAddressSanitizer) continue;
    RunOptions options = c.options;
    options.directory = dir.path();
    const RunResult run = RunShar({"*.txt"}, options);
    EXPECT_EQ(run.status, 0) << c.name << ": " << Tail(run.err);
    EXPECT_TRUE(run.out == whole.out) << c.name;
    EXPECT_TRUE(run.err == whole.err) << c.name << ": " << Tail(run.err);
  }
  // A table that stays full: the files read whole, the first reading passes over the rest, and
  // the copy meets the fault at the first of them.
  RunResult full = RunShar(
      {"*.txt"}, {.directory = dir.path(), .table_full_from_open = 1500, .table_full_opens = -1});
  EXPECT_EQ(full.status, platform::kTooManyOpenFiles);
  EXPECT_EQ(ReportPlace(full, platform::kTooManyOpenFiles), "011C:012E") << Tail(full.err);
}

TEST(Machine, KeptTextsTakeBoundedMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory is no memory of the run";
  // A hundred files that one read gives whole: only so many of their texts are kept.
  ScratchDir dir;
  std::string text;
  while (text.size() < 400000)
    text += "a line of a file of four hundred thousand bytes\r\n";
  for (int i = 0; i < 100; ++i)
    WriteFile(dir / ("k" + std::to_string(100 + i) + ".txt"), text);
  const RunResult run = RunShar(
      {"*.txt"}, {.directory = dir.path(), .stdout_path = "/dev/null", .measure_memory = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(run.peak_kib, 16 * 1024);
}

}  // namespace
