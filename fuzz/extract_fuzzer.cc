// Runs extract mode on each input as an archive, in a scratch directory that already holds
// files and links, one of them pointing outside it. After every run it checks that nothing
// that was there changed, that nothing appeared outside the directory, and that every new
// entry is a regular file directly in it; it aborts when one of these breaks.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "main/program.h"

namespace {

std::string g_top;   // everything the fuzzer made: top/root/work and top/root/outside
std::string g_work;  // the current directory of every run
std::map<std::string, std::string> g_outside;   // what stands outside work
std::map<std::string, std::string> g_existing;  // what stood in work before any run

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<unreadable>";
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, n);
  close(fd);
  return bytes;
}

// One line that changes whenever the entry's kind, mode, contents or link target change.
std::string Describe(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "<gone>";
  std::string kind = std::to_string(st.st_mode) + ":";
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    return kind + "link:" + std::string(target, n > 0 ? n : 0);
  }
  if (S_ISREG(st.st_mode)) return kind + "file:" + ReadAll(path);
  return kind;
}

// Every entry below `dir`, by path, except the subtree `skip`.
void Walk(const std::string& dir, const std::string& skip,
          std::map<std::string, std::string>& into) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    into[path] = Describe(path);
    struct stat st;
    if (path != skip && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      Walk(path, skip, into);
  }
  closedir(d);
}

void Make(const std::string& path, const std::string& bytes, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    Broken("cannot set up " + path);
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char top[] = "/tmp/shar-fuzz-XXXXXX";
  if (mkdtemp(top) == nullptr) Broken("mkdtemp");
  g_top = top;
  std::string root = g_top + "/root";
  g_work = root + "/work";
  mkdir(root.c_str(), 0755);
  mkdir(g_work.c_str(), 0755);
  mkdir((root + "/outside").c_str(), 0755);
  Make(root + "/outside/target.txt", "outside\r\n", 0644);
  Make(g_work + "/KEEP.TXT", "keep\r\n", 0644);
  Make(g_work + "/lower.txt", "lower\r\n", 0644);
  Make(g_work + "/readonly.txt", "read only\r\n", 0444);
  if (symlink("../outside/target.txt", (g_work + "/LINK.TXT").c_str()) != 0 ||
      symlink("../outside/absent", (g_work + "/dangle").c_str()) != 0 ||
      symlink((g_top + "/escape").c_str(), (g_work + "/ESCAPE").c_str()) != 0)
    Broken("symlink");
  std::atexit([] { std::filesystem::remove_all(g_top); });
  Walk(g_top, g_work, g_outside);
  Walk(g_work, "", g_existing);
  // The fatal report goes to standard output; the fuzzer reports on standard error.
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string archive = g_work + "/IN.SHR";
  Make(archive, std::string(reinterpret_cast<const char*>(data), size), 0644);
  // Runs happen in the scratch directory; the fuzzer's own paths are relative to its own.
  int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(g_work.c_str()) != 0) Broken("chdir");
  {
    RunState run;
    constexpr std::string_view kArguments[] = {"-u", "IN"};
    try {
      RunProgram(run, kArguments);
    } catch (const platform::ProcessEnd&) {
    }
  }
  if (fchdir(home) != 0) Broken("fchdir");
  close(home);
  std::map<std::string, std::string> outside;
  Walk(g_top, g_work, outside);
  if (outside != g_outside) Broken("something outside the current directory changed");
  std::map<std::string, std::string> work;
  Walk(g_work, "", work);
  for (const auto& [path, description] : work) {
    if (path == archive) continue;
    auto existing = g_existing.find(path);
    if (existing != g_existing.end()) {
      if (existing->second != description) Broken("an existing entry changed: " + path);
      continue;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Broken("not a new file: " + path);
    unlink(path.c_str());
  }
  for (const auto& [path, description] : g_existing)
    if (work.find(path) == work.end()) Broken("an existing entry went: " + path);
  unlink(archive.c_str());
  return 0;
}
