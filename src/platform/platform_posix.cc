// The platform on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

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

int Descriptor(File file) { return static_cast<int>(file.handle); }

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool PrepareProcess() {
  bool output_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    output_closed = output_closed || fd == STDOUT_FILENO;
    // The lowest free number is `fd` itself, since the ones below it are open by now.
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) close(null);
  }
  signal(SIGXFSZ, SIG_IGN);
  return output_closed;
}

#ifdef SHAR_FUZZING
// The fuzz targets run the program many times in one process: the end of a run unwinds to
// them instead of ending the process.
void EndProcess(int status) { throw ProcessEnd{status}; }
#else
void EndProcess(int status) { _exit(status); }
#endif

std::string_view Setting(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

File StandardOutput() { return File{STDOUT_FILENO}; }

bool IsTerminal(File file) { return file.is_open() && isatty(Descriptor(file)) == 1; }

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
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return DosError(errno, kGeneralFailure);
  // O_NONBLOCK stays: it changes nothing for a regular file, the only kind kept open.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  file.handle = fd;
  return 0;
}

Status Read(File file, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  if (!file.is_open()) return kGeneralFailure;
  for (;;) {
    ssize_t n = read(Descriptor(file), buffer, capacity);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return DosError(errno, kReadFault);
  }
}

Status ReadAt(File file, std::uint64_t offset, char* buffer, std::size_t capacity,
              std::size_t& got) {
  got = 0;
  if (!file.is_open()) return kGeneralFailure;
  for (;;) {
    ssize_t n = pread(Descriptor(file), buffer, capacity, static_cast<off_t>(offset));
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
    ssize_t n = write(Descriptor(file), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosError(errno, kWriteFault);
    if (n == 0) return kDiskFull;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

Status Close(File& file) {
  if (!file.is_open()) return kGeneralFailure;
  int fd = Descriptor(file);
  file.handle = -1;
  if (close(fd) != 0 && errno != EINTR) return DosError(errno, kGeneralFailure);
  return 0;
}

Status Rewind(File file) {
  if (lseek(Descriptor(file), 0, SEEK_SET) != 0) return DosError(errno, kGeneralFailure);
  return 0;
}

namespace {

// How many descriptors below `limit` the process has open, those it was given at start
// included: each takes a number that an open could have had.
rlim_t OpenDescriptors(rlim_t limit) {
  rlim_t open = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      char* end = nullptr;
      const unsigned long fd = std::strtoul(entry->d_name, &end, 10);
      open +=
          *end == '\0' && end != entry->d_name && fd < limit && fd != static_cast<unsigned>(own);
    }
    closedir(dir);
    return open;
  }
  // Without /proc each number is asked about, as far as a table of handles commonly goes.
  for (int fd = 0; static_cast<rlim_t>(fd) < std::min<rlim_t>(limit, 1 << 16); ++fd)
    open += fcntl(fd, F_GETFD) != -1;
  return open;
}

}  // namespace

std::size_t ReserveHandles(std::size_t wanted, std::size_t kept_back) {
  struct rlimit limit;
  if (wanted == 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t needed = OpenDescriptors(RLIM_INFINITY) + kept_back + wanted;
  if (limit.rlim_cur < needed && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = std::min(needed, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  const rlim_t in_use = OpenDescriptors(limit.rlim_cur) + static_cast<rlim_t>(kept_back);
  if (limit.rlim_cur <= in_use) return 0;
  const std::size_t spare = std::min(wanted, static_cast<std::size_t>(limit.rlim_cur - in_use));
  // The table of descriptors grows once, now, instead of step by step while threads open
  // files, when each step waits for every thread. (A copy made at the lowest free number from
  // there on closes nothing that is open.)
  const rlim_t top = std::min<rlim_t>(in_use + spare, limit.rlim_cur) - 1;
  int high = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, static_cast<int>(top));
  if (high >= 0) close(high);
  return spare;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.index == b.index;
}

bool IdentifyFile(File file, FileIdentity& identity) {
  struct stat st;
  if (fstat(Descriptor(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  identity =
      FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

Status CreateExclusive(const std::string& host_path, File& file) {
  int fd = open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                0666);
  if (fd < 0) return DosError(errno, kGeneralFailure);
  file.handle = fd;
  return 0;
}

bool CanReadAndWrite(const std::string& host_path) {
  struct stat st;
  // Directories and sockets refuse such an open; everything else that exists takes it.
  if (stat(host_path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISSOCK(st.st_mode))
    return false;
  return faccessat(AT_FDCWD, host_path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

std::string PathBase(char /*drive*/, bool rooted) { return rooted ? "/" : "."; }

std::string JoinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool Exists(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.c_str(), &st) == 0;
}

Status ListNames(const std::string& host_directory, std::string& names) {
  names.clear();
  DIR* dir = opendir(host_directory.c_str());
  if (dir == nullptr) {
    if (errno == ENOMEM) return kOutOfMemory;
    return errno == EMFILE || errno == ENFILE ? kTooManyOpenFiles : kFileNotFound;
  }
  int error = 0;
  try {
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.append(name).push_back('\0');
    }
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  closedir(dir);
  if (error == ENOMEM) return kOutOfMemory;
  return error == 0 ? 0 : DosError(error, kReadFault);
}

bool Describe(const std::string& host_path, EntryFacts& facts) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return false;
  facts.kind = S_ISREG(st.st_mode)   ? EntryFacts::kFile
               : S_ISDIR(st.st_mode) ? EntryFacts::kDirectory
                                     : EntryFacts::kOther;
  // A leading period is what hides a name here.
  std::size_t slash = host_path.rfind('/');
  facts.hidden = host_path[slash == std::string::npos ? 0 : slash + 1] == '.';
  facts.system = false;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.identity =
      FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

bool StampCurrentDirectory(DirectoryStamp& stamp) {
  struct stat st;
  if (stat(".", &st) != 0) return false;
  stamp = DirectoryStamp{{static_cast<std::int64_t>(st.st_ino),
                          static_cast<std::int64_t>(st.st_mtim.tv_sec),
                          static_cast<std::int64_t>(st.st_mtim.tv_nsec)}};
  return true;
}

}  // namespace platform
