// Runs the built program (or any command) the way a user does, in a directory of the test's
// choosing, and gives back its exit status and what it wrote.
#ifndef SHAR_TESTS_HARNESS_H_
#define SHAR_TESTS_HARNESS_H_

#include <string>
#include <vector>

struct RunOptions {
  std::string directory;      // where the command runs
  std::string stdout_path;    // send standard output there instead of capturing it
  std::string stdin_path;     // read standard input from there (default: /dev/null)
  bool unprivileged = false;  // run as an ordinary user even when the tests run as root
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
  // Preload the fault library, failing reads of files with this name after their first read.
  std::string fail_reads_of;
  bool fail_only_after_copy = false;  // ...and only once a copy inside the system was asked
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output, unless redirected
  std::string err;  // standard error
};

// Runs `argv` (argv[0] is looked up on PATH).
RunResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options);
// Runs the built shar binary with `args`.
RunResult RunShar(const std::vector<std::string>& args, const RunOptions& options);

// Whether the tests run as root, where permission faults need an ordinary user.
bool RunningAsRoot();

// CRLF text from lines given without their ends.
std::string Crlf(const std::vector<std::string>& lines);

#endif  // SHAR_TESTS_HARNESS_H_
