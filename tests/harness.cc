#include "tests/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/scratch.h"

namespace {

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const RunOptions& options,
                            const std::string& out_path, const std::string& err_path) {
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(120);
  std::string in = options.stdin_path.empty() ? "/dev/null" : options.stdin_path;
  int in_fd = open(in.c_str(), O_RDONLY);
  int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(121);
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  if (options.file_size_limit >= 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
  }
  if (!options.fail_reads_of.empty()) {
    setenv("LD_PRELOAD", SHAR_FAULT_LIBRARY, 1);
    setenv("SHAR_FAIL_READS_OF", options.fail_reads_of.c_str(), 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    if (options.fail_only_after_copy) setenv("SHAR_FAIL_AFTER_COPY", "1", 1);
  }
  std::vector<std::string> full;
  if (options.unprivileged && RunningAsRoot())
    full = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (std::string& arg : full)
    args.push_back(arg.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }

RunResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options) {
  ScratchDir capture;
  std::string out_path = options.stdout_path.empty() ? capture / "out" : options.stdout_path;
  std::string err_path = capture / "err";
  pid_t pid = fork();
  if (pid == 0) ExecChild(argv, options, out_path, err_path);
  RunResult result;
  int wait_status = 0;
  if (pid < 0 || waitpid(pid, &wait_status, 0) != pid) return result;
  if (WIFEXITED(wait_status))
    result.status = WEXITSTATUS(wait_status);
  else if (WIFSIGNALED(wait_status))
    result.status = 128 + WTERMSIG(wait_status);
  if (options.stdout_path.empty()) result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

RunResult RunShar(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv = {SHAR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, options);
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}
