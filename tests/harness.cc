/*
 * Runs a command in a forked child and gives back its exit status, output and run time, with
 * helpers for line ends, tool lookup and unpacking an archive. The child sets up its own
 * directory, handles, faults and limits before the exec, so the test runner keeps its own
 * settings. Meanwhile the parent drains any terminal or pipe, waits, and then reads captured
 * files. Runs of the built program and of unpacking scripts both go through that one path. A setup
 * that fails in the child shows up only as an exit status: 120 to 123, or 127 when the exec fails.
 */
#include "tests/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "tests/scratch.h"

namespace {

// Called in the child only, since it changes the environment that the exec passes on. Just the
// options that name a file, an error or a count switch a library on; a modifier such as
// `fail_from_open` or `at_write` does nothing by itself.
void SetFaults(const RunOptions& options) {
  const bool file_faults = !options.fail_reads_of.empty() || !options.fail_close_of.empty() ||
                           !options.change_file.empty() || !options.at_every_open.empty() ||
                           options.table_full_from_open != 0 || options.fail_create != 0 ||
                           options.fail_opendir != 0 || options.fail_readdir != 0 ||
                           !options.at_write_of.empty() || !options.short_read_of.empty();
  const bool machine = options.fail_allocations_from != 0 || options.fail_allocation != 0 ||
                       options.fail_allocation_of_size != 0 || options.fail_thread_allocations ||
                       options.fail_threads;
  if (!file_faults && !machine) return;
  std::string preload = file_faults ? SHAR_FAULT_LIBRARY : "";
  // With both kinds of fault the value is the two library paths joined by a colon; with machine
  // faults alone it has no leading colon.
  if (machine) preload.append(preload.empty() ? "" : ":").append(SHAR_SHORT_MACHINE_LIBRARY);
  setenv("LD_PRELOAD", preload.c_str(), 1);
  // AddressSanitizer stops a program when its runtime is not first among the loaded libraries, and
  // a preloaded library comes before it.
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  // Every setting is written, defaults included, and overwrites what is there, so a value in the
  // test runner's own environment cannot reach the libraries.
  setenv("SHAR_FAIL_READS_OF", options.fail_reads_of.c_str(), 1);
  setenv("SHAR_FAIL_FROM_OPEN", std::to_string(options.fail_from_open).c_str(), 1);
  setenv("SHAR_FAIL_OPENS", std::to_string(options.fail_opens).c_str(), 1);
  setenv("SHAR_FAIL_CREATE", std::to_string(options.fail_create).c_str(), 1);
  setenv("SHAR_FAIL_CREATES", std::to_string(options.fail_creates).c_str(), 1);
  setenv("SHAR_FAIL_OPENDIR", std::to_string(options.fail_opendir).c_str(), 1);
  setenv("SHAR_FAIL_READDIR", std::to_string(options.fail_readdir).c_str(), 1);
  setenv("SHAR_FAIL_OPENDIR_AT", std::to_string(options.fail_directory_at).c_str(), 1);
  setenv("SHAR_SHORT_READ_OF", options.short_read_of.c_str(), 1);
  setenv("SHAR_SHORT_READ_OPEN", std::to_string(options.short_read_open).c_str(), 1);
  setenv("SHAR_SHORT_READ", std::to_string(options.short_read).c_str(), 1);
  setenv("SHAR_AT_WRITE_OF", options.at_write_of.c_str(), 1);
  setenv("SHAR_AT_WRITE", std::to_string(options.at_write).c_str(), 1);
  setenv("SHAR_AT_WRITE_RUN", options.at_write_run.c_str(), 1);
  setenv("SHAR_AT_WRITE_SIGNAL", std::to_string(options.at_write_signal).c_str(), 1);
  setenv("SHAR_FAIL_CLOSE_OF", options.fail_close_of.c_str(), 1);
  setenv("SHAR_CHANGE_FILE", options.change_file.c_str(), 1);
  setenv("SHAR_CHANGE", options.change.c_str(), 1);
  setenv("SHAR_CHANGE_SOURCE", options.change_source.c_str(), 1);
  setenv("SHAR_CHANGE_AT_OPEN", std::to_string(options.change_at_open).c_str(), 1);
  setenv("SHAR_CHANGE_AT_READ", std::to_string(options.change_at_read).c_str(), 1);
  setenv("SHAR_AT_EVERY_OPEN", options.at_every_open.c_str(), 1);
  setenv("SHAR_FAIL_ALLOCATIONS_FROM", std::to_string(options.fail_allocations_from).c_str(), 1);
  setenv("SHAR_FAIL_ALLOCATION", std::to_string(options.fail_allocation).c_str(), 1);
  setenv("SHAR_FAIL_ALLOCATION_OF_SIZE", std::to_string(options.fail_allocation_of_size).c_str(),
         1);
  setenv("SHAR_FAIL_THREAD_ALLOCATIONS", options.fail_thread_allocations ? "1" : "0", 1);
  setenv("SHAR_FAIL_THREADS", options.fail_threads ? "1" : "0", 1);
  setenv("SHAR_TABLE_FULL_FROM_OPEN", std::to_string(options.table_full_from_open).c_str(), 1);
  setenv("SHAR_TABLE_FULL_OPENS", std::to_string(options.table_full_opens).c_str(), 1);
}

// Sets the resource's hard limit to `value` and its soft limit to `soft`, or to `value` too
// where `soft` is negative; nothing where `value` is negative.
void SetLimit(int resource, long value, long soft = -1) {
  if (value < 0) return;
  // With `value` 64 and `soft` 16 the program starts at 16 and may raise itself to 64. A soft
  // limit above the hard one makes setrlimit fail, and the child leaves with 122.
  struct rlimit both = {static_cast<rlim_t>(soft < 0 ? value : soft), static_cast<rlim_t>(value)};
  if (setrlimit(resource, &both) != 0) _exit(122);
}

// `terminal` and `error_terminal` are the other sides of the terminals, or -1.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const RunOptions& options,
                            const std::string& out_path, const std::string& err_path, int terminal,
                            int error_terminal) {
  // This comes before the opens, so a relative input path is looked up in the command's directory.
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(120);
  std::string in = options.stdin_path.empty() ? "/dev/null" : options.stdin_path;
  int in_fd = open(in.c_str(), O_RDONLY);
  int out_fd =
      terminal >= 0 ? terminal : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err_fd = error_terminal >= 0 ? error_terminal
                                   : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(121);
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  // The program gets the standard handles alone, and whatever a test hands on beside them,
  // not the handles the test runner was given.
  close_range(3, ~0U, 0);
  if (options.file_size_limit >= 0) {
    // Without this the signal would kill the program at the limit; ignored, the write fails with
    // EFBIG instead. An ignored signal stays ignored across the exec.
    signal(SIGXFSZ, SIG_IGN);
    rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
  }
  // The loader reads LD_PRELOAD at the exec, so this child itself runs on without the libraries.
  SetFaults(options);
  // Opened after the other handles are closed and before the descriptor limit falls, so the
  // program can start with more handles than the limit would let it open. Three of them become 3,
  // 4 and 5, and they stay open across the exec.
  for (int i = 0; i < options.inherited_descriptors; ++i)
    if (open("/dev/null", O_RDONLY) < 0) _exit(123);
  SetLimit(RLIMIT_NOFILE, options.descriptor_limit, options.descriptor_soft_limit);
  if (options.ignored_signal != 0) signal(options.ignored_signal, SIG_IGN);
  // The option is in KiB and the limit in bytes: 65536 becomes 67108864. A negative option sets no
  // limit.
  SetLimit(RLIMIT_AS, options.memory_limit_kib < 0 ? -1 : options.memory_limit_kib * 1024);
  // A command that hangs fails its test instead of holding up the suite; the timer survives
  // the exec.
  alarm(static_cast<unsigned>(options.time_limit));
  // The wrappers go in front, outermost first: the memory meter, then setpriv, then the command.
  // The meter therefore starts before the privileges are dropped.
  std::vector<std::string> full;
  if (options.measure_memory) full = {SHAR_PEAK_MEMORY, out_path + ".peak"};
  // Only root can switch users like this; a runner that is not root is an ordinary user already.
  if (options.unprivileged && RunningAsRoot() && !kWindowsProgram)
    full.insert(full.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  full.insert(full.end(), argv.begin(), argv.end());
  // These pointers lead into the strings of `full`, which must not change from here to the exec.
  std::vector<char*> args;
  for (std::string& arg : full)
    args.push_back(arg.data());
  args.push_back(nullptr);
  // Returns only on failure. Leaving by _exit keeps the forked copy from running the test runner's
  // exit handlers or flushing its buffered output a second time.
  execvp(args[0], args.data());
  _exit(127);
}

// A terminal that passes every byte as it is: `master` is the side this process reads.
bool RawTerminal(int& master, int& slave) {
  struct termios raw;
  // Turns off output processing, which would otherwise make CR LF of each line feed and spoil
  // byte-for-byte comparisons.
  cfmakeraw(&raw);
  return openpty(&master, &slave, nullptr, &raw, nullptr) == 0;
}

// Reads `fd` until its other side closes (a terminal then fails with EIO), and closes it.
void ReadAll(int fd, std::string& into) {
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    into.append(buffer, n);
  close(fd);
}

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }

// A terminal, pipe or fork that cannot be made gives a result with status -1, which no finished
// command can have.
RunResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options) {
  ScratchDir capture;
  std::string out_path = options.stdout_path.empty() ? capture / "out" : options.stdout_path;
  std::string err_path = capture / "err";
  // Standard output as a terminal or a pipe: the child gets one end, this process reads the
  // other.
  int master = -1, slave = -1;
  if (options.terminal) {
    if (!RawTerminal(master, slave)) return RunResult{};
  } else if (options.pipe) {
    int ends[2];
    if (::pipe(ends) != 0) return RunResult{};
    master = ends[0];
    slave = ends[1];
  }
  int error_master = -1, error_slave = -1;
  if (options.error_terminal && !RawTerminal(error_master, error_slave)) return RunResult{};
  // Taken before the fork, so `seconds` includes the child's setup and any wrapper.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) ExecChild(argv, options, out_path, err_path, slave, error_slave);
  // The parent must drop its copy of the writing end, or the reads below would never see the other
  // side close and would hang.
  if (slave >= 0) close(slave);
  if (error_slave >= 0) close(error_slave);
  RunResult result;
  // What the terminal shows or the pipe carries, read until the child's side closes.
  if (master >= 0) ReadAll(master, result.out);
  if (error_master >= 0) ReadAll(error_master, result.err);
  // The wait follows the reading: a child that fills a pipe blocks until it is drained, so waiting
  // first could stall both.
  int wait_status = 0;
  if (pid < 0 || waitpid(pid, &wait_status, 0) != pid) return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (options.measure_memory) result.peak_kib = std::atol(ReadFile(out_path + ".peak").c_str());
  // An exit with 5 gives 5; a command killed by SIGALRM, signal 14, gives 142.
  if (WIFEXITED(wait_status))
    result.status = WEXITSTATUS(wait_status);
  else if (WIFSIGNALED(wait_status))
    result.status = 128 + WTERMSIG(wait_status);
  // Output sent to `stdout_path` stays in that file and leaves `out` empty.
  if (options.stdout_path.empty() && master < 0) result.out = ReadFile(out_path);
  if (error_master < 0) result.err = ReadFile(err_path);
  return result;
}

const std::string& ReachableShar() {
  // The copy is made on the first call and shared by all later ones in this process.
  static const std::string path = [] {
    if (kWindowsProgram) return std::string(SHAR_BINARY);
    // A directory of its own in the temporary directory, which every user can pass through,
    // removed when the tests end.
    static ScratchDir place;
    // Mode 0755, so the user that setpriv switches to can pass through the directory to the copy.
    std::filesystem::permissions(
        place.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                          std::filesystem::perms::others_exec);
    std::string copy = place / "shar";
    std::filesystem::copy_file(SHAR_BINARY, copy);
    return copy;
  }();
  return path;
}

RunResult RunShar(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv = {options.unprivileged ? ReachableShar() : SHAR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, options);
}

// The last line gets its end too; an empty list gives an empty text.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

// A carriage return already there is kept, so "a\r\n" becomes "a\r\r\n"; pass text with bare line
// feeds.
std::string DosText(const std::string& lf_text) {
  std::string crlf;
  for (char c : lf_text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// Drops carriage returns anywhere, not just before a line feed: "a\rb" becomes "ab".
std::string StripCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

namespace {

// An unset PATH finds nothing, and empty entries are passed over instead of meaning the current
// directory.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');)
    if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

bool ToolsRequired() {
  const char* required = std::getenv("SHAR_REQUIRE_TOOLS");
  // Unset, empty and "0" mean no; any other value, even "no", means yes.
  return required != nullptr && *required != '\0' && std::string(required) != "0";
}

bool ToolAtHand(const std::string& program) {
  if (OnPath(program)) return true;
  // The failure does not end the test by itself. The caller still gets false and may skip, but the
  // test counts as failed.
  if (ToolsRequired())
    ADD_FAILURE() << program << " is not installed, and SHAR_REQUIRE_TOOLS asks for every tool";
  return false;
}

std::vector<std::string> ShellCommand(const std::string& shell) {
  if (shell == "busybox") return {"busybox", "sh"};
  return {shell};
}

ShellRun RunArchive(const std::vector<std::string>& shell, const std::string& archive) {
  // The script lies outside the directory it runs in, so the listing below holds only what the
  // archive made.
  ScratchDir scripts, target;
  WriteFile(scripts / "archive.sh", archive);
  std::vector<std::string> argv = shell;
  argv.push_back(scripts / "archive.sh");
  ShellRun result;
  result.run = RunCommand(argv, {.directory = target.path()});
  for (const auto& entry : std::filesystem::directory_iterator(target.path()))
    result.files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
  // Directory order is unspecified; sorting by name lets tests compare the list with an expected
  // one.
  std::sort(result.files.begin(), result.files.end());
  return result;
}
