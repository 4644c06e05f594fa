// Runs the built program (or any command) the way a user does, in a directory of the test's
// choosing, and gives back its exit status and what it wrote.
#ifndef SHAR_TESTS_HARNESS_H_
#define SHAR_TESTS_HARNESS_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/sanitizer.h"

// Whether the program under test is the Windows build, run under Wine. A test of what Windows
// has no meaning for (users, LD_PRELOAD, FIFOs, links, size limits, terminals) says so and is
// left out: SKIP_ON_WINDOWS("why").
#ifdef SHAR_WINDOWS_PROGRAM
constexpr bool kWindowsProgram = true;
#else
constexpr bool kWindowsProgram = false;
#endif
#define SKIP_ON_WINDOWS(why) \
  if (kWindowsProgram) GTEST_SKIP() << (why)

struct RunOptions {
  std::string directory;        // where the command runs
  std::string stdout_path;      // send standard output there instead of capturing it
  std::string stdin_path;       // read standard input from there (default: /dev/null)
  bool unprivileged = false;    // run as an ordinary user even when the tests run as root
  long file_size_limit = -1;    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
  bool terminal = false;        // standard output is a terminal (what it shows is `out`)
  bool error_terminal = false;  // standard error is a terminal (what it shows is `err`)
  int ignored_signal = 0;       // a signal the command starts with ignored
  bool pipe = false;            // standard output is a pipe (what it carries is `out`)
  int time_limit = kWindowsProgram ? 120 : 20;  // seconds, then the command gets SIGALRM
  bool measure_memory = false;                  // fill RunResult::peak_kib
  // Preload the fault library (tests/fault_inject.cc), which fails reads of files of this
  // name after their first read, from their `fail_from_open`-th open on...
  std::string fail_reads_of;
  int fail_from_open = 1;
  int fail_opens = 0;  // ...on this many opens from there (0: on every one)
  // ...or whose close fails with EIO, after the file is closed, as on NFS or over a quota.
  std::string fail_close_of;
  // ...or changes the file `change_file` as `change` says (rewrite, shrink:N, grow:N, fifo,
  // zero) on its `change_at_open`-th open, before the `change_at_read`-th read after it.
  std::string change_file;
  std::string change;
  std::string change_source;  // what "rewrite" puts into the file
  int change_at_open = 1;
  int change_at_read = 0;
  // A shell command that the fault library runs before each open the program makes, with
  // SHAR_OPENS set to the number of that open, on the program's own handles.
  std::string at_every_open;
  // ...or makes the `table_full_from_open`-th open and the `table_full_opens` - 1 after it (-1:
  // every one after it) find the system's table of open files full.
  int table_full_from_open = 0;
  int table_full_opens = 1;
  // ...or makes the first `fail_creates` opens that create a file (0: every one) fail with the
  // error number `fail_create`...
  int fail_create = 0;
  int fail_creates = 0;
  // ...or makes the `fail_directory_at`-th directory the program opens (those under /proc not
  // counted) fail to open with `fail_opendir`, or fail to be read with `fail_readdir` after its
  // first name...
  int fail_opendir = 0;
  int fail_readdir = 0;
  int fail_directory_at = 1;
  // ...or makes the `short_read`-th read after the `short_read_open`-th open of the file named
  // `short_read_of` give half of what it asks for...
  std::string short_read_of;
  int short_read_open = 1;
  int short_read = 1;
  // ...or, before the `at_write`-th write to the file named `at_write_of`, runs the shell
  // command `at_write_run` and sends the program `at_write_signal`.
  std::string at_write_of;
  int at_write = 1;
  std::string at_write_run;
  int at_write_signal = 0;
  // The machine running short, through a library of its own (tests/short_machine.cc), which
  // counts from the program's main function: the n-th allocation and all after it fail, or
  // the n-th alone, or those of every thread but the program's own; no thread starts.
  int fail_allocations_from = 0;
  int fail_allocation = 0;
  long fail_allocation_of_size = 0;  // every allocation of this many bytes fails
  bool fail_thread_allocations = false;
  bool fail_threads = false;
  // Limits, soft and hard: descriptors (RLIMIT_NOFILE), with `inherited_descriptors` open on
  // /dev/null beside the standard ones, as a shell hands them on; and the address space in KiB
  // (RLIMIT_AS, as ulimit -v sets it).
  long descriptor_limit = -1;
  long descriptor_soft_limit = -1;  // a soft limit below `descriptor_limit`, the hard one
  int inherited_descriptors = 0;
  long memory_limit_kib = -1;
};

struct RunResult {
  int status = -1;     // exit status, or 128 + signal
  std::string out;     // standard output, unless redirected
  std::string err;     // standard error
  long peak_kib = 0;   // the peak resident set of the command, with measure_memory
  double seconds = 0;  // how long it ran
};

// Runs `argv` (argv[0] is looked up on PATH).
RunResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options);
// The built shar binary, copied where any user can run it, wherever the build is.
const std::string& ReachableShar();
// Runs the built shar binary with `args` (the reachable copy for an unprivileged run).
RunResult RunShar(const std::vector<std::string>& args, const RunOptions& options);

// Whether the tests run as root, where permission faults need an ordinary user.
bool RunningAsRoot();

// CRLF text from lines given without their ends.
std::string Crlf(const std::vector<std::string>& lines);
std::string StripCarriageReturns(std::string text);
// The text with a carriage return put before every line feed.
std::string DosText(const std::string& lf_text);

// Files by name, with their contents, in name order.
using Files = std::vector<std::pair<std::string, std::string>>;

// Whether every tool the tests can use must be there (SHAR_REQUIRE_TOOLS set, as CI sets it).
bool ToolsRequired();
// Whether `program` is on PATH. When it is not, the test fails if every tool is required.
bool ToolAtHand(const std::string& program);
// Skips the test, which needs `program`, where it is not on PATH; fails it instead where every
// tool is required.
#define REQUIRE_TOOL(program) \
  if (!ToolAtHand(program)) GTEST_SKIP() << (program) << " is not installed"

// The shells that unpack archives in the tests: this list, whatever is installed, each run as
// its own case, which is skipped where that shell is not installed.
inline const std::vector<std::string> kShells = {"sh",  "bash", "busybox", "zsh",
                                                 "ksh", "mksh", "yash",    "posh"};
// The command that runs a script with `shell`: busybox runs its sh.
std::vector<std::string> ShellCommand(const std::string& shell);
class EveryShell : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { REQUIRE_TOOL(GetParam()); }
  std::vector<std::string> shell() const { return ShellCommand(GetParam()); }
};
#define INSTANTIATE_FOR_EVERY_SHELL(suite)     \
  INSTANTIATE_TEST_SUITE_P(                    \
      Each, suite, testing::ValuesIn(kShells), \
      [](const testing::TestParamInfo<std::string>& info) { return info.param; })

// Runs `archive` as a script with `shell` in a new directory: what it printed, and the files
// it made there.
struct ShellRun {
  RunResult run;
  Files files;
};
ShellRun RunArchive(const std::vector<std::string>& shell, const std::string& archive);

#endif  // SHAR_TESTS_HARNESS_H_
