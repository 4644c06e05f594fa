#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "text/text_helpers.h"

namespace platform {
namespace {

// The DOS error number for the host's `error`; `otherwise` for faults DOS has no number for.
Status DosError(int error, Status otherwise) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
    case ETXTBSY:
      return kAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskFull;
    default:
      return otherwise;
  }
}

// A host path cannot carry a NUL byte: c_str() would name another file.
bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string JoinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A DOS path taken apart: where it starts on the host, and its components in order.
struct DosPath {
  const char* base;
  std::vector<std::string_view> components;
};

DosPath ParseDosPath(std::string_view path) {
  DosPath parsed;
  bool letter =
      !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (letter && path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  parsed.base = !path.empty() && IsSeparator(path[0]) ? "/" : ".";
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end]))
      ++end;
    if (end > 0) parsed.components.push_back(path.substr(0, end));
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return parsed;
}

// The name under which `directory` holds `wanted` (already upper case): the exact name when it
// exists, else the smallest name whose upper-cased form equals it, else `wanted` as it is.
std::string LookupComponent(const std::string& directory, std::string_view wanted) {
  std::string exact(wanted);
  if (wanted == "." || wanted == ".." || HoldsNul(wanted)) return exact;
  struct stat st;
  if (lstat(JoinHost(directory, wanted).c_str(), &st) == 0) return exact;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return exact;
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (FoldedEqual(name, wanted) && (best.empty() || name < best)) best = name;
  }
  closedir(dir);
  return best.empty() ? exact : best;
}

std::string ResolveComponents(const DosPath& path, std::size_t count) {
  std::string host = path.base;
  for (std::size_t i = 0; i < count; ++i)
    host = JoinHost(host, LookupComponent(host, path.components[i]));
  return host;
}

bool MatchPart(std::string_view pattern, std::string_view text) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (i >= text.size()) {
      if (pattern[i] != '?') return false;
    } else if (pattern[i] != '?' && pattern[i] != text[i]) {
      return false;
    }
  }
  return text.size() <= pattern.size();
}

// Whether the search may deliver a name: not hidden (a leading period), and free of control
// characters, which no DOS name holds.
bool Selectable(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    unsigned char code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return false;
  }
  return true;
}

// Reads the current directory's names into `directory` unless they are known already and the
// directory has not changed since.
void Refresh(WorkingDirectory& directory) {
  struct stat st;
  if (stat(".", &st) != 0) {
    directory.loaded = false;
    directory.folded.clear();
    return;
  }
  if (directory.loaded && directory.inode == st.st_ino &&
      directory.changed_sec == st.st_mtim.tv_sec && directory.changed_nsec == st.st_mtim.tv_nsec)
    return;
  directory.folded.clear();
  if (DIR* dir = opendir(".")) {
    std::string folded;
    while (const dirent* entry = readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      folded.resize(name.size());
      UpperBytes(name, folded.data());
      auto [slot, added] = directory.folded.try_emplace(folded, name);
      if (!added && name < slot->second) slot->second = name;
    }
    closedir(dir);
  }
  directory.loaded = true;
  directory.inode = st.st_ino;
  directory.changed_sec = st.st_mtim.tv_sec;
  directory.changed_nsec = st.st_mtim.tv_nsec;
}

// The name under which the current directory holds `name`, looked up as LookupComponent does,
// and whether the remembered names hold it. They answer for the exact name too: `name` is
// upper case, so it is the smallest of all names that upper-case to it, and the one
// remembered when it exists.
std::string ResolveMember(WorkingDirectory& directory, std::string_view name, bool& known) {
  std::string wanted(name);
  if (directory.absent != wanted) Refresh(directory);
  directory.absent.clear();
  auto found = directory.folded.find(wanted);
  known = found != directory.folded.end();
  return known ? found->second : wanted;
}

}  // namespace

File StandardOutput() { return File{STDOUT_FILENO}; }

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since the ones below it are open by now.
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) close(null);
  }
  signal(SIGXFSZ, SIG_IGN);
}

bool IsTerminal(File file) { return file.is_open() && isatty(file.fd) == 1; }

void WriteStandardError(std::string_view bytes) {
#ifdef SHAR_FUZZING
  // Standard error carries the fuzzer's own reports; the program's messages would drown them.
  (void)bytes;
#else
  ssize_t written = write(STDERR_FILENO, bytes.data(), bytes.size());
  (void)written;
#endif
}

Status OpenForReading(const std::string& host_path, File& file) {
  if (HoldsNul(host_path)) return kFileNotFound;
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return DosError(errno, kGeneralFailure);
  // O_NONBLOCK stays: it changes nothing for a regular file, the only kind kept open.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  file.fd = fd;
  return 0;
}

Status Read(File file, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  if (!file.is_open()) return kGeneralFailure;
  for (;;) {
    ssize_t n = read(file.fd, buffer, capacity);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return DosError(errno, kReadFault);
  }
}

Status WriteAll(File file, std::string_view bytes) {
  if (!file.is_open()) return kGeneralFailure;
  while (!bytes.empty()) {
    ssize_t n = write(file.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosError(errno, kWriteFault);
    if (n == 0) return kDiskFull;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

Status Close(File& file) {
  if (!file.is_open()) return kGeneralFailure;
  int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0 && errno != EINTR) return DosError(errno, kGeneralFailure);
  return 0;
}

bool RewritableAt(File file, std::uint64_t& offset) {
  struct stat st;
  int flags = fcntl(file.fd, F_GETFL);
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1 || (flags & O_APPEND))
    return false;
  off_t at = lseek(file.fd, 0, SEEK_CUR);
  if (at < 0) return false;
  offset = static_cast<std::uint64_t>(at);
  return true;
}

Status TruncateAt(File file, std::uint64_t offset) {
  if (ftruncate(file.fd, static_cast<off_t>(offset)) != 0 ||
      lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return DosError(errno, kWriteFault);
  return 0;
}

#ifdef SHAR_FUZZING
// The fuzz targets run the program many times in one process: the end of a run unwinds to
// them instead of ending the process.
void EndProcess(int status) { throw ProcessEnd{status}; }
#else
void EndProcess(int status) { _exit(status); }
#endif

bool WildcardMatch(std::string_view pattern, std::string_view disk) {
  std::string folded(disk.size(), '\0');
  UpperBytes(disk, folded.data());
  std::string_view name = folded;
  std::size_t pattern_period = pattern.find('.');
  std::size_t name_period = name.find('.');
  std::string_view pattern_extension =
      pattern_period == std::string_view::npos ? "" : pattern.substr(pattern_period + 1);
  std::string_view name_extension =
      name_period == std::string_view::npos ? "" : name.substr(name_period + 1);
  return MatchPart(pattern.substr(0, pattern_period), name.substr(0, name_period)) &&
         MatchPart(pattern_extension, name_extension);
}

Status SearchFirst(std::string_view pattern, unsigned mask, DirectorySearch& search,
                   SearchResult& result) {
  search = DirectorySearch{};
  DosPath path = ParseDosPath(pattern);
  // A pattern ending in a separator names a directory, never a file.
  bool names_file = !pattern.empty() && !IsSeparator(pattern.back()) && !path.components.empty();
  if (mask != kNormalFiles || !names_file || HoldsNul(pattern)) return kFileNotFound;
  std::string_view last = path.components.back();
  search.host_directory = ResolveComponents(path, path.components.size() - 1);
  DIR* dir = opendir(search.host_directory.c_str());
  if (dir == nullptr) return kFileNotFound;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!Selectable(name) || !WildcardMatch(last, name)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    search.matches.push_back(SearchResult{static_cast<std::uint64_t>(st.st_size), std::string(name),
                                          JoinHost(search.host_directory, name)});
  }
  closedir(dir);
  std::sort(search.matches.begin(), search.matches.end(),
            [](const SearchResult& a, const SearchResult& b) { return a.name < b.name; });
  return SearchNext(search, result);
}

Status SearchNext(DirectorySearch& search, SearchResult& result) {
  if (search.next >= search.matches.size()) return kFileNotFound;
  result = std::move(search.matches[search.next++]);
  return 0;
}

bool CanReadAndWrite(WorkingDirectory& directory, std::string_view name) {
  if (HoldsNul(name)) return false;
  bool known = false;
  std::string host = ResolveMember(directory, name, known);
  if (!known && directory.loaded) {
    directory.absent = host;
    return false;
  }
  struct stat st;
  // Directories and sockets refuse such an open; everything else that exists takes it.
  if (stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISSOCK(st.st_mode)) return false;
  return faccessat(AT_FDCWD, host.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

Status CreateExclusive(WorkingDirectory& directory, std::string_view name, File& file) {
  if (HoldsNul(name)) return kPathNotFound;
  bool known = false;
  std::string host = ResolveMember(directory, name, known);
  int fd =
      open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return DosError(errno, kGeneralFailure);
  file.fd = fd;
  // Keep the remembered names true without reading the directory again. The name made is
  // the upper-case name asked for: any other case of it would have been found and refused.
  if (directory.loaded) {
    directory.folded.try_emplace(host, host);
    struct stat st;
    if (stat(".", &st) == 0) {
      directory.changed_sec = st.st_mtim.tv_sec;
      directory.changed_nsec = st.st_mtim.tv_nsec;
    }
  }
  return 0;
}

}  // namespace platform
