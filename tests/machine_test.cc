// When the machine runs short: memory that runs out anywhere, threads that cannot start or
// cannot allocate, a table of descriptors that is full or nearly so. The run then either gives
// what it gives on a machine with room to spare or ends with the program's own report; it
// never aborts, and no file is passed over without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "streams/streams.h"
#include "tests/harness.h"
#include "tests/scratch.h"
#include "writer/first_reading.h"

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
    WriteFile(dir / Numbered("w", 100 + i, ".txt"), "file\r\n" + word + "\r\nend\r\n");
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
     {"0000:0041", "0000:01A0", "00A4:0052", "00A4:0091", "011C:0027", "011C:0140"}},
    {"extract",
     {"-u", "pack"},
     {"0000:0041", "0000:01A0", "00A4:0052", "00A4:0091", "01E7:0062", "01E7:01F0", "01E7:0205"}},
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

// What a run under a limit of `kib` KiB of address space gives: the whole run, the program's
// own report of memory that ran out, or, below what the loader needs, no start at all.
void ExpectWholeOrReport(const Mode& mode, const RunResult& whole, long kib, const RunResult& run) {
  const std::string label = mode.name + " under " + std::to_string(kib) + " KiB";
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

TEST(Machine, AddressSpaceLimits) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs no address limit";
  // As `ulimit -v` sets it: below what the loader needs the program does not start; above it
  // the run ends with its own report, and from where one thread has room it is whole.
  for (const Mode& mode : kModes) {
    const RunResult whole = RunMode(mode, {});
    long lowest = 0;  // the lowest limit found at which the program starts
    for (long kib = 4000; kib <= 64000; kib += 1500) {
      const RunResult run = RunMode(mode, {.memory_limit_kib = kib});
      if (kib >= 16000) {
        EXPECT_EQ(run.status, 0) << mode.name << " under " << kib << " KiB: " << run.err;
      }
      if (run.status != 127 && lowest == 0) lowest = kib;
      ExpectWholeOrReport(mode, whole, kib, run);
    }
    // Closely around the lowest start, where the runtime itself may be short of memory to
    // throw with: the run still reports, and never aborts.
    ASSERT_NE(lowest, 0) << mode.name;
    for (long kib = lowest - 1500; kib <= lowest + 600; kib += 20)
      ExpectWholeOrReport(mode, whole, kib, RunMode(mode, {.memory_limit_kib = kib}));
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
    WriteFile(dir / Numbered("a", 10 + i, ".txt"), padding);
  for (int i = 0; i < 2000; ++i) {
    std::string text = "small file " + std::to_string(i) + "\r\n";
    if (i == 1900) text += "SHAR_EOF\r\necho INJECTED\r\n";
    WriteFile(dir / Numbered("f", 1000 + i, ".txt"), text);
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
    WriteFile(dir / Numbered("k", 100 + i, ".txt"), text);
  const RunResult run = RunShar(
      {"*.txt"}, {.directory = dir.path(), .stdout_path = "/dev/null", .measure_memory = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(run.peak_kib, 16 * 1024);
}

// The files of `dir` by name, but for the archives.
std::vector<std::string> Made(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".SHR")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kTwoMembers = Crlf({"#", "cat << \\E > A", "a", "E", "cat << \\E > B", "b", "E"});
const std::string kProcessing = "shar: target files: T.SHR\r\nshar: processing T.SHR\r\n";

TEST(Machine, MemberTheMachineRefusesEndsTheRun) {
  SKIP_ON_WINDOWS("faults come through LD_PRELOAD, which Wine's own file calls do not go through");
  // What the machine runs short of, or fails at, ends the run at the create, with its number:
  // the member is not lost as if its name were refused.
  const struct {
    int error;
    int status;
  } machine[] = {{EMFILE, 4},  {ENFILE, 4},   {ENOSPC, 101}, {EDQUOT, 101},
                 {EFBIG, 101}, {ENOMEM, 203}, {EIO, 31},     {ENOENT, 31}};
  for (const auto& c : machine) {
    ScratchDir dir;
    WriteFile(dir / "T.SHR", kTwoMembers);
    const RunResult run = RunShar({"-u", "t"}, {.directory = dir.path(), .fail_create = c.error});
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %03d at 01E7:0221.\r\n", c.status);
    EXPECT_EQ(run.status, c.status) << c.error;
    EXPECT_EQ(run.out, report) << c.error;
    EXPECT_EQ(run.err, kProcessing + "  Member: A\r\n" + report) << c.error;
    EXPECT_EQ(Made(dir), std::vector<std::string>{}) << c.error;
  }
  // What the name itself meets costs that member alone, and the archive goes on.
  for (int error : {EEXIST, EISDIR, ELOOP, EACCES, EPERM, EROFS, ENAMETOOLONG, EINVAL, EILSEQ,
                    ETXTBSY, ENOTDIR, ENXIO}) {
    ScratchDir dir;
    WriteFile(dir / "T.SHR", kTwoMembers);
    const RunResult run =
        RunShar({"-u", "t"}, {.directory = dir.path(), .fail_create = error, .fail_creates = 1});
    EXPECT_EQ(run.status, 0) << error;
    EXPECT_EQ(run.err, kProcessing +
                           "  Member: A\r\nshar: Create error: [A] Line: 2\r\n"
                           "  Member: B\r\n")
        << error;
    EXPECT_EQ(Made(dir), std::vector<std::string>{"B"}) << error;
  }
  // A create that a signal interrupts is made again.
  ScratchDir dir;
  WriteFile(dir / "T.SHR", kTwoMembers);
  const RunResult run =
      RunShar({"-u", "t"}, {.directory = dir.path(), .fail_create = EINTR, .fail_creates = 1});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kProcessing + "  Member: A\r\n  Member: B\r\n");
  EXPECT_EQ(Made(dir), (std::vector<std::string>{"A", "B"}));
}

TEST(Machine, FileSystemWithoutInodesEndsTheRun) {
  SKIP_ON_WINDOWS("a file system of the host's, mounted in a namespace of the host's");
  REQUIRE_TOOL("unshare");
  // A real file system of 1 MiB and 12 inodes, mounted where a namespace of its own allows:
  // the members fill it, and the one that finds no inode ends the run with 101.
  ScratchDir dir;
  std::vector<std::string> lines = {"#"};
  for (int i = 10; i < 30; ++i)
    lines.insert(lines.end(), {"cat << \\E > F" + std::to_string(i), "text", "E"});
  WriteFile(dir / "T.SHR", Crlf(lines));
  std::filesystem::create_directory(dir / "fs");
  const RunResult run = RunCommand(
      {"unshare", "-rm", "sh", "-c",
       "mount -t tmpfs -o size=1m,nr_inodes=12 tmpfs fs && cd fs && \"$0\" -u ../t.shr; status=$?; "
       "ls; exit $status",
       SHAR_BINARY},
      {.directory = dir.path()});
  ASSERT_EQ(run.status, 101) << run.err;
  const std::string report = "Runtime error 101 at 01E7:0221.\r\n";
  ASSERT_TRUE(run.err.ends_with(report)) << run.err;
  EXPECT_EQ(run.err.find("Create error"), std::string::npos) << run.err;
  // Every member made is whole: the listing holds one name a line, then the report.
  const std::size_t made = std::count(run.out.begin(), run.out.end(), '\n') - 1;
  EXPECT_GE(made, 5u) << run.out;
  EXPECT_NE(run.err.find("  Member: F" + std::to_string(10 + made) + "\r\n" + report),
            std::string::npos)
      << run.err;
}

TEST(Machine, DirectoriesThatCannotBeReadEndTheRun) {
  SKIP_ON_WINDOWS("faults come through LD_PRELOAD, which Wine's own file calls do not go through");
  // A directory that the arguments search, or the current directory where a member goes,
  // that cannot be opened or read for what the machine meets, ends the run; a missing one,
  // or one this user may not read, holds nothing for the search.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    RunOptions options;
    int status;
    std::string place;  // empty: no report, and nothing found
  };
  const Case cases[] = {
      {"a search that fails to open", {"*.txt"}, {.fail_opendir = EIO}, 30, "00A4:0052"},
      {"a search short of handles", {"*.txt"}, {.fail_opendir = ENFILE}, 4, "00A4:0052"},
      {"a search short of descriptors", {"*.txt"}, {.fail_opendir = EMFILE}, 4, "00A4:0052"},
      {"a search short of memory", {"*.txt"}, {.fail_opendir = ENOMEM}, 203, "00A4:0052"},
      {"a search whose reading breaks off", {"*.txt"}, {.fail_readdir = EIO}, 30, "00A4:0052"},
      {"a search for archives that fails", {"-u", "a"}, {.fail_opendir = EIO}, 30, "00A4:0052"},
      {"a search for archives short of handles",
       {"-u", "a"},
       {.fail_opendir = ENFILE},
       4,
       "00A4:0052"},
      {"a search for archives that breaks off",
       {"-u", "a"},
       {.fail_readdir = EIO},
       30,
       "00A4:0052"},
      {"a search that may not read", {"*.txt"}, {.fail_opendir = EACCES}, 0, ""},
      {"a search of what is not there", {"*.txt"}, {.fail_opendir = ENOENT}, 0, ""},
      {"a member's directory short of handles",
       {"-u", "a"},
       {.fail_opendir = ENFILE, .fail_directory_at = 2},
       4,
       "01E7:01F0"},
      {"a member's directory that may not be read",
       {"-u", "a"},
       {.fail_opendir = EACCES, .fail_directory_at = 2},
       5,
       "01E7:01F0"},
      {"a member's directory whose reading breaks off",
       {"-u", "a"},
       {.fail_readdir = EIO, .fail_directory_at = 2},
       30,
       "01E7:01F0"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "a.txt", "a\r\n");
    WriteFile(dir / "b.txt", "b\r\n");
    WriteFile(dir / "A.SHR", Crlf({"#", "cat << \\E > NEW", "new", "E"}));
    RunOptions options = c.options;
    options.directory = dir.path();
    const RunResult run = RunShar(c.args, options);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_EQ(ReportPlace(run, c.status), c.place) << c.name << ": " << run.err;
    if (c.place.empty()) {
      EXPECT_EQ(run.err, "shar: target files: ") << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW")) << c.name;
  }
}

TEST(Machine, FirstReadingThatFailsIsReadAgain) {
  SKIP_ON_WINDOWS("faults come through LD_PRELOAD, which Wine's own file calls do not go through");
  // A read that fails once while the word is chosen: the file is read again after the others,
  // so the word is chosen with its lines, and the copy, which can read it, packs it whole.
  ScratchDir dir;
  std::string text;
  while (text.size() < kStreamBuffer + 1000)
    text += "a line read before the word\r\n";
  text += "SHAR_EOF\r\nlast\r\n";
  WriteFile(dir / "big.txt", text);
  const RunResult run = RunShar(
      {"big.txt"},
      {.directory = dir.path(), .fail_reads_of = "big.txt", .fail_from_open = 1, .fail_opens = 1});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("cat << \\SHAR_EOF_1 > big.txt\r\n" + text + "SHAR_EOF_1\r\n"),
            std::string::npos);
}

TEST(Machine, HandlesHeldForTheCopyWhileTheyCanBe) {
  SKIP_ON_WINDOWS("faults come through LD_PRELOAD, which Wine's own file calls do not go through");
  // Files that the first reading holds open for the copy are read from the handle it held: a
  // file swapped for a FIFO between the readings then is what it was. A handle that had to be
  // given back is not: the copy opens the file again and meets the FIFO (error 5).
  std::string large;
  while (large.size() < kStreamBuffer + 1000)
    large += "a line of a file one read does not give whole\r\n";
  {
    // The table full once, at the second open: the first file's handle is given back before
    // the open is tried again.
    ScratchDir dir;
    WriteFile(dir / "a.txt", large);
    WriteFile(dir / "b.txt", "b\r\n");
    const RunResult run = RunShar({"a.txt", "b.txt"}, {.directory = dir.path(),
                                                       .change_file = "a.txt",
                                                       .change = "fifo",
                                                       .change_at_open = 2,
                                                       .table_full_from_open = 2});
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(ReportPlace(run, 5), "011C:012E") << run.err;
  }
  {
    // Twice in a row: the open is tried again once the handles are given back, and once more
    // after the reading, so that the file is not passed over.
    ScratchDir dir;
    WriteFile(dir / "a.txt", "SHAR_EOF\r\n");
    const RunResult run = RunShar(
        {"a.txt"}, {.directory = dir.path(), .table_full_from_open = 1, .table_full_opens = 2});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("cat << \\SHAR_EOF_1 > a.txt\r\nSHAR_EOF\r\nSHAR_EOF_1\r\n"),
              std::string::npos);
  }
  if (kAddressSanitizer) return;  // its allocator is not the one the library fails
  {
    // Without the memory the copy may need, nothing is kept: a small file rewritten between
    // the readings is read again, and its new line that is the word stops the archive.
    ScratchDir dir;
    WriteFile(dir / "a.txt", "a\r\n");
    WriteFile(dir / "b.txt", "b\r\n");
    WriteFile(dir / "new", "SHAR_EOF\r\n");
    const RunResult run =
        RunShar({"a.txt", "b.txt"},
                {.directory = dir.path(),
                 .change_file = "b.txt",
                 .change = "rewrite",
                 .change_source = dir / "new",
                 .change_at_open = 2,
                 .fail_allocation_of_size = static_cast<long>(AllocatedFor(kCopyReserve))});
    EXPECT_EQ(run.status, kDiskReadError) << run.err;
  }
  {
    // A soft limit below the hard one is raised as far as the hard one allows: so many files
    // are held, the thirtieth among them, whose swap for a FIFO the copy then never sees.
    ScratchDir dir;
    for (int i = 0; i < 100; ++i)
      WriteFile(dir / Numbered("f", 100 + i, ".txt"), "file " + std::to_string(i) + "\r\n");
    const RunResult run = RunShar(
        {"*.txt"}, {.directory = dir.path(),
                    .change_file = "f129.txt",
                    .change = "fifo",
                    .change_at_open = 2,
                    .fail_allocation_of_size = static_cast<long>(AllocatedFor(kCopyReserve)),
                    .descriptor_limit = 64,
                    .descriptor_soft_limit = 32});
    EXPECT_EQ(run.status, 0) << Tail(run.err);
    EXPECT_NE(run.out.find("cat << \\SHAR_EOF > f129.txt\r\nfile 29\r\n"), std::string::npos);
  }
}

}  // namespace
