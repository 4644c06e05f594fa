// What other processes can do while the program runs: change a file between its readings or
// while it is copied, swap it for a FIFO or a device, plant links where members go, start the
// program with its standard handles closed or under a file-size limit. The archive never runs
// what a file did not hold when it was checked, nothing is lost without a word, nothing hangs,
// and nothing is opened that the program should not open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "streams/streams.h"
#include "tests/harness.h"
#include "tests/scratch.h"

namespace {

using namespace std::string_literals;

std::string Lines(int count, int width) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    text += number + std::string(width - number.size(), '.') + "\n";
  }
  return text;
}

// A file that changes between the readings or while it is copied, and what the archive then
// holds of it.
struct Case {
  std::string name;
  std::string b;         // b.txt as the program first finds it
  std::string becomes;   // what "rewrite" makes of it
  RunOptions change;     // when and how it changes
  std::string b_member;  // the body the archive holds of it
  bool stops;            // the archive stops inside that body, with a read error
  std::string warnings;  // told after "shar: adding b.txt"
  std::string word = "SHAR_EOF_1";
  std::string a = "first\nSHAR_EOF\n";  // a.txt, which takes the first word
};

// a.txt holds SHAR_EOF, so the archive's word is SHAR_EOF_1, but where it does not; b.txt is
// read once to choose the word and, unless that reading kept it, again to copy it.
std::vector<Case> ChangeCases() {
  // `big` is more than one read gives, so that it is not kept from the first reading.
  const long big_lines = kStreamBuffer / 41 + 1000;
  const std::string small = Lines(20, 30), big = Lines(big_lines, 40);
  const std::string injected = "SHAR_EOF_1\necho INJECTED\ntouch INJECTED\n";
  // The same size as `big`, so that only the contents differ (its time is put back too).
  const std::string same_size = injected + big.substr(injected.size());
  // `big` with the word at a line start past the first read, where a copy reads it later.
  const std::size_t later = 41 * (kStreamBuffer / 41 + 100);
  // Past the first read too, inside a line.
  const std::size_t inside = 41 * (kStreamBuffer / 41 + 1) + 5;
  const std::string big_injected = big.substr(0, later) + injected + big.substr(later);
  const std::string injected_first = "SHAR_EOF\necho INJECTED\ntouch INJECTED\n";
  // `big` with other lines of the same lengths.
  std::string other = big;
  std::replace(other.begin(), other.end(), '.', ',');
  return {
      {"small, rewritten to hold the word after the first reading, which it keeps",
       small,
       injected,
       {.change_file = "b.txt", .change = "rewrite", .change_at_open = 2},
       DosText(small),
       false,
       ""},
      {"large, rewritten to the same size and time after the first reading",
       big,
       same_size,
       {.change_file = "b.txt", .change = "rewrite", .change_at_open = 2},
       "",
       true,
       ""},
      {"large, rewritten after the first reading to hold the first word, SHAR_EOF",
       big,
       injected_first + big.substr(injected_first.size()),
       {.change_file = "b.txt", .change = "rewrite", .change_at_open = 2},
       "",
       true,
       "",
       "SHAR_EOF",
       "first\n"},
      {"rewritten while it is copied",
       big,
       big_injected,
       {.change_file = "b.txt", .change = "rewrite", .change_at_open = 2, .change_at_read = 2},
       DosText(big.substr(0, later)),
       true,
       ""},
      {"rewritten while it is first read: the word moves on",
       big,
       big_injected,
       {.change_file = "b.txt", .change = "rewrite", .change_at_open = 1, .change_at_read = 2},
       DosText(big_injected),
       false,
       "",
       "SHAR_EOF_2"},
      // A file that changes while it is copied is neither what it was nor what it became:
      // the archive stops at its end, whatever its lines.
      {"rewritten while it is copied, to lines that are no word",
       big,
       other,
       {.change_file = "b.txt", .change = "rewrite", .change_at_open = 2, .change_at_read = 2},
       DosText(big.substr(0, kStreamBuffer) + other.substr(kStreamBuffer)),
       true,
       ""},
      {"shrunk to end inside a line while it is copied",
       big,
       "",
       {.change_file = "b.txt",
        .change = "shrink:" + std::to_string(inside),
        .change_at_open = 2,
        .change_at_read = 2},
       DosText(big.substr(0, inside)) + "\r\n",
       true,
       ""},
      {"shrunk to 1,000 bytes while it is copied",
       big,
       "",
       {.change_file = "b.txt", .change = "shrink:1000", .change_at_open = 2, .change_at_read = 2},
       DosText(big.substr(0, kStreamBuffer)) + "\r\n",
       true,
       ""},
      {"read short by the copy, as if it ended there",
       big,
       "",
       {.short_read_of = "b.txt", .short_read_open = 2},
       DosText(big.substr(0, kStreamBuffer / 2)) + "\r\n",
       true,
       ""},
      {"grown by a 100 MB line while it is copied",
       big,
       "",
       {.change_file = "b.txt",
        .change = "grow:100000000",
        .change_at_open = 2,
        .change_at_read = 2},
       DosText(big) + std::string(255, 'g') + "\r\n",
       true,
       ""},
  };
}

// Packs a.txt, b.txt as the case changes it, and c.txt, into a file or a pipe.
RunResult RunChange(const Case& c, bool pipe) {
  ScratchDir dir;
  WriteFile(dir / "a.txt", c.a);
  WriteFile(dir / "b.txt", c.b);
  WriteFile(dir / "c.txt", "last\n");
  WriteFile(dir / "new", c.becomes);
  RunOptions options = c.change;
  options.directory = dir.path();
  options.pipe = pipe;
  options.change_source = dir / "new";
  options.measure_memory = true;
  return RunShar({"a.txt", "b.txt", "c.txt"}, options);
}

TEST(ChangingFiles, TheArchiveHoldsOnlyWhatWasChecked) {
  SKIP_ON_WINDOWS("files change through LD_PRELOAD, which Wine's own file calls do not go through");
  // Whatever standard output is.
  for (const Case& c : ChangeCases()) {
    RunResult runs[2];
    for (bool pipe : {false, true}) {
      std::string label = c.name + (pipe ? ", into a pipe" : ", into a file");
      RunResult& run = runs[pipe];
      run = RunChange(c, pipe);
      // An archive cut short by a line that became its word is no success.
      EXPECT_EQ(run.status, c.stops ? 100 : 0) << label;
      if (!kAddressSanitizer) {
        EXPECT_LT(run.peak_kib, 8 * 1024) << label;
      }
      const std::string cat = "cat << \\" + c.word + " > ";
      const std::string a_member = cat + "a.txt\r\n" + DosText(c.a) + c.word + "\r\n";
      std::size_t b_at = run.out.find(cat + "b.txt\r\n");
      ASSERT_NE(b_at, std::string::npos) << label;
      EXPECT_EQ(run.out.substr(b_at - a_member.size(), a_member.size()), a_member) << label;
      std::string b_body = run.out.substr(b_at + cat.size() + 7);
      if (c.stops) {
        EXPECT_EQ(run.err,
                  "shar: target files: a.txt, b.txt, c.txt\r\nshar: adding a.txt\r\n"
                  "shar: adding b.txt\r\nRead error: [b.txt]\r\n")
            << label;
        EXPECT_EQ(b_body, c.b_member) << label;
      } else {
        EXPECT_EQ(run.err,
                  "shar: target files: a.txt, b.txt, c.txt\r\nshar: adding a.txt\r\n"
                  "shar: adding b.txt\r\n" +
                      c.warnings + "shar: adding c.txt\r\n")
            << label;
        EXPECT_EQ(b_body, c.b_member + c.word + "\r\n" + cat + "c.txt\r\nlast\r\n" + c.word +
                              "\r\n#\tEnd of shell archive\r\nexit 0\r\n")
            << label;
      }
    }
    EXPECT_EQ(runs[0].out, runs[1].out) << c.name;
  }
}

class ChangedFileShells : public EveryShell {};
INSTANTIATE_FOR_EVERY_SHELL(ChangedFileShells);

TEST_P(ChangedFileShells, RunNothingTheFileHeldWhenItChanged) {
  SKIP_ON_WINDOWS("files change through LD_PRELOAD, which Wine's own file calls do not go through");
  // However a shell reads the archive, carriage returns kept or not, it runs nothing.
  for (const Case& c : ChangeCases()) {
    const RunResult run = RunChange(c, false);
    for (const std::string& archive : {run.out, StripCarriageReturns(run.out)}) {
      ShellRun unpacked = RunArchive(shell(), archive);
      EXPECT_EQ(unpacked.run.out.find("INJECTED"), std::string::npos) << c.name;
      for (const auto& [name, bytes] : unpacked.files)
        EXPECT_NE(name, "INJECTED") << c.name;
    }
  }
}

TEST(ChangingFiles, SwappedForWhatNeverEnds) {
  SKIP_ON_WINDOWS(
      "files are swapped through LD_PRELOAD, which Wine's own file calls do not go through");
  for (const std::string swap : {"fifo", "zero"}) {
    ScratchDir dir;
    WriteFile(dir / "a.txt", "a\n");
    WriteFile(dir / "b.txt", "b\n");
    WriteFile(dir / "T.SHR", "#\necho hi\n");
    RunResult pack = RunShar({"a.txt", "b.txt"},
                             {.directory = dir.path(), .change_file = "b.txt", .change = swap});
    EXPECT_EQ(pack.status, 5) << swap;
    EXPECT_LT(pack.seconds, 1.0) << swap;
    EXPECT_EQ(pack.err,
              "shar: target files: a.txt, b.txt\r\nshar: adding a.txt\r\nshar: adding b.txt\r\n"
              "Runtime error 005 at 011C:012E.\r\n")
        << swap;
    RunResult unpack =
        RunShar({"-u", "t"}, {.directory = dir.path(), .change_file = "T.SHR", .change = swap});
    EXPECT_EQ(unpack.status, 5) << swap;
    EXPECT_LT(unpack.seconds, 1.0) << swap;
    EXPECT_EQ(unpack.out, "Runtime error 005 at 01E7:003D.\r\n") << swap;
  }
}

// Opens of anything in a directory, seen by inotify.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& directory) : fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, directory.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MODIFY);
  }
  ~OpenWatch() { close(fd_); }
  bool SawAny() {
    char buffer[4096];
    return read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_;
};

TEST(ChangingFiles, PlantedLinksAreNeverOpened) {
  SKIP_ON_WINDOWS("links, FIFOs and inotify are the host's");
  ScratchDir outside, dir;
  WriteFile(outside / "target.txt", "outside\n");
  ASSERT_EQ(mkfifo((outside / "fifo").c_str(), 0666), 0);
  // A reader waits on the outside FIFO: any open of it for writing would wake it.
  pid_t reader = fork();
  if (reader == 0) {
    int fd = open((outside / "fifo").c_str(), O_RDONLY);
    _exit(fd >= 0 ? 0 : 1);
  }
  std::filesystem::create_symlink(outside / "target.txt", dir / "LINK.TXT");
  std::filesystem::create_symlink(outside / "fifo", dir / "FIFO");
  std::filesystem::create_symlink(outside / "absent", dir / "DANGLE");
  WriteFile(dir / "T.SHR",
            "#\ncat << \\E > link.txt\nx\nE\ncat << \\E > fifo\ny\nE\n"
            "cat << \\E > dangle\nz\nE\n");
  usleep(100 * 1000);  // the reader is in its open by now
  OpenWatch watch(outside.path());
  RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "shar: target files: T.SHR\r\nshar: processing T.SHR\r\n"
            "  Member: LINK.TXT\r\nshar: File Exists: [LINK.TXT] Line: 2\r\n"
            "  Member: FIFO\r\nshar: File Exists: [FIFO] Line: 5\r\n"
            "  Member: DANGLE\r\nshar: Create error: [DANGLE] Line: 8\r\n");
  EXPECT_FALSE(watch.SawAny()) << "something outside was opened";
  usleep(100 * 1000);
  EXPECT_EQ(waitpid(reader, nullptr, WNOHANG), 0) << "the FIFO's reader woke";
  // Let the reader go.
  int writer = open((outside / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
  close(writer);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(ReadFile(outside / "target.txt"), "outside\n");
}

TEST(ChangingFiles, ClosedStandardHandles) {
  SKIP_ON_WINDOWS("closed descriptors of a POSIX shell are no Windows handles");
  ScratchDir dir;
  WriteFile(dir / "T.SHR", "#\ncat << \\E > MEMBER\nbody\nE\necho shown\ncat\n");
  WriteFile(dir / "a.txt", "a\n");
  // Nothing the program opens takes a standard handle's place: no message lands in a member,
  // no archive text in a file being read.
  RunResult unpack = RunCommand({"sh", "-c", std::string(SHAR_BINARY) + " -u t <&- 2>&-"},
                                {.directory = dir.path()});
  EXPECT_EQ(unpack.status, 0);
  EXPECT_EQ(ReadFile(dir / "MEMBER"), "body\n");
  // Extract mode writes nothing to standard output, so a closed one loses nothing.
  std::filesystem::remove(dir / "MEMBER");
  RunResult quiet =
      RunCommand({"sh", "-c", std::string(SHAR_BINARY) + " -u t >&-"}, {.directory = dir.path()});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err,
            "shar: target files: T.SHR\r\nshar: processing T.SHR\r\n  Member: MEMBER\r\nshown\r\n"
            "shar: No SHAR_EOF Line: 6\r\nshar: Format Error Line: 6\r\n");
  EXPECT_EQ(ReadFile(dir / "MEMBER"), "body\n");
  // An archive written to a closed standard output is lost, which is told as DOS tells a write
  // to a handle that is not there.
  RunResult pack = RunCommand({"sh", "-c", std::string(SHAR_BINARY) + " a.txt <&- >&-"},
                              {.directory = dir.path()});
  EXPECT_EQ(pack.status, 6);
  EXPECT_EQ(
      pack.err,
      "shar: target files: a.txt\r\nshar: adding a.txt\r\nRuntime error 006 at 0000:0162.\r\n");
  EXPECT_EQ(ReadFile(dir / "a.txt"), "a\n");
}

TEST(ChangingFiles, FileSizeLimitIsAFullDisk) {
  SKIP_ON_WINDOWS("the file-size limit and its signal are the host's");
  // Under prlimit the signal that the limit raises keeps its default action, which would end
  // the program without a word.
  ScratchDir dir;
  // More than a buffer holds, so that a write of the archive or the member meets the limit.
  const std::string big = Lines(kStreamBuffer / 61 + 3000, 60);
  WriteFile(dir / "big.txt", big);
  RunResult pack = RunCommand(
      {"sh", "-c", "prlimit --fsize=100000 " + std::string(SHAR_BINARY) + " big.txt > out.shr"},
      {.directory = dir.path()});
  EXPECT_EQ(pack.status, 101);
  EXPECT_EQ(pack.err,
            "shar: target files: big.txt\r\nshar: adding big.txt\r\n"
            "Runtime error 101 at 011C:01D3.\r\n");
  EXPECT_EQ(ReadFile(dir / "out.shr").size(), 100000u);
  WriteFile(dir / "T.SHR", "#\ncat << \\E > BIG\n" + big + "E\n");
  RunResult unpack =
      RunCommand({"prlimit", "--fsize=1000", SHAR_BINARY, "-u", "t"}, {.directory = dir.path()});
  EXPECT_EQ(unpack.status, 101);
  EXPECT_EQ(unpack.out, "Runtime error 101 at 01E7:0243.\r\n");
  EXPECT_EQ(unpack.err,
            "shar: target files: T.SHR\r\nshar: processing T.SHR\r\n  Member: BIG\r\n"
            "shar:  WARNING!  Unfinished member removed: [BIG]\r\n" +
                unpack.out);
  EXPECT_FALSE(std::filesystem::exists(dir / "BIG"));
}

}  // namespace
