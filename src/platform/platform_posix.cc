// The platform on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/kept_bytes.h"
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

// The unfinished file, marked by a descriptor that is about to be closed, is then known by its
// name alone.
void ForgetDescriptor(int fd);

}  // namespace

Status Arguments(int argc, char** argv, std::span<std::string_view> first, std::size_t& count) {
  count = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
  for (std::size_t i = 0; i < count && i < first.size(); ++i)
    first[i] = argv[i + 1];
  return 0;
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

unsigned ProcessorsForThisProcess() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

EndSignalsBlockedForNewThreads::EndSignalsBlockedForNewThreads() {
  static_assert(sizeof saved_ >= sizeof(sigset_t), "room for a signal mask");
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, reinterpret_cast<sigset_t*>(saved_));
}

EndSignalsBlockedForNewThreads::~EndSignalsBlockedForNewThreads() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

std::string_view Setting(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

File StandardOutput() { return File{STDOUT_FILENO}; }

File StandardError() { return File{STDERR_FILENO}; }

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

namespace {

FileVersion VersionIn(const struct stat& st) {
  return FileVersion{static_cast<std::uint64_t>(st.st_size),
                     {st.st_mtim.tv_sec, st.st_mtim.tv_nsec},
                     {st.st_ctim.tv_sec, st.st_ctim.tv_nsec}};
}

}  // namespace

Status OpenForReading(const std::string& host_path, File& file, FileVersion* version) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return DosError(errno, kGeneralFailure);
  // O_NONBLOCK stays: it changes nothing for a regular file, the only kind kept open.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  if (version != nullptr) *version = VersionIn(st);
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

Status WriteAll(File file, std::span<const std::string_view> pieces) {
  if (!file.is_open()) return kGeneralFailure;
  constexpr std::size_t kAtOnce = 64;
  while (!pieces.empty()) {
    iovec vectors[kAtOnce];
    std::size_t count = 0;
    for (; count < kAtOnce && count < pieces.size(); ++count)
      vectors[count] = iovec{const_cast<char*>(pieces[count].data()), pieces[count].size()};
    ssize_t n = writev(Descriptor(file), vectors, static_cast<int>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosError(errno, kWriteFault);
    if (n == 0) return kDiskFull;
    // The pieces written whole are done; a piece written in part goes out alone.
    auto written = static_cast<std::size_t>(n);
    while (!pieces.empty() && written >= pieces.front().size()) {
      written -= pieces.front().size();
      pieces = pieces.subspan(1);
    }
    if (written != 0) {
      if (Status status = WriteAll(file, pieces.front().substr(written))) return status;
      pieces = pieces.subspan(1);
    }
  }
  return 0;
}

Status Close(File& file) {
  if (!file.is_open()) return kGeneralFailure;
  int fd = Descriptor(file);
  file.handle = -1;
  ForgetDescriptor(fd);
  if (close(fd) != 0 && errno != EINTR) return DosError(errno, kGeneralFailure);
  return 0;
}

std::uint64_t Position(File file) {
  const off_t at = lseek(Descriptor(file), 0, SEEK_CUR);
  return at > 0 ? static_cast<std::uint64_t>(at) : 0;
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

bool VersionOf(File file, FileVersion& version) {
  struct stat st;
  if (fstat(Descriptor(file), &st) != 0) return false;
  version = VersionIn(st);
  return true;
}

namespace {

// Whether a create that failed with `error` failed for what the name meets: what is there
// already, what this process may not make there, or a name the file system cannot hold.
bool NameFault(int error) {
  switch (error) {
    case EEXIST:
    case EISDIR:
    case ELOOP:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
    case ETXTBSY:
    case ENOTDIR:
    case ENXIO:
      return true;
    default:
      return false;
  }
}

// The DOS number of a create that the machine failed: it ran short, or failed.
Status MachineFault(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kGeneralFailure;
  }
}

}  // namespace

Status CreateExclusive(const std::string& host_path, File& file, bool& name_fault) {
  name_fault = false;
  int fd;
  do {
    fd = open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
              0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    name_fault = NameFault(errno);
    return name_fault ? DosError(errno, kAccessDenied) : MachineFault(errno);
  }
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

namespace {

// The DOS number for a directory that could not be opened or read with `error`.
Status ListingFault(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kFileNotFound;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kReadFault;
  }
}

}  // namespace

Status ListNames(const std::string& host_directory, std::string& names) {
  names.clear();
  DIR* dir = opendir(host_directory.c_str());
  if (dir == nullptr) return ListingFault(errno);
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
  // A listing that broke off is no missing directory, whatever the reason it gives.
  if (error == 0) return 0;
  return error == ENOMEM ? kOutOfMemory : kReadFault;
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

Status StampCurrentDirectory(DirectoryStamp& stamp) {
  struct stat st;
  if (stat(".", &st) != 0) {
    if (errno == EACCES || errno == EPERM) return kAccessDenied;
    return errno == ENOMEM ? kOutOfMemory : kReadFault;
  }
  stamp = DirectoryStamp{{static_cast<std::int64_t>(st.st_ino),
                          static_cast<std::int64_t>(st.st_mtim.tv_sec),
                          static_cast<std::int64_t>(st.st_mtim.tv_nsec)}};
  return 0;
}

namespace {

// The file marked unfinished. It is written only while signals are held, so the handler of an
// end signal, which runs on the program's own thread between two of its steps, reads it whole.
struct Unfinished {
  bool marked = false;
  int fd = -1;               // while the file is open: what tells that its name still leads to it
  KeptBytes<PATH_MAX> path;  // ended by a NUL
  KeptBytes<1024> removed;
  KeptBytes<1024> kept;
};
Unfinished g_unfinished;
volatile sig_atomic_t g_held = 0;     // HeldSignals alive
volatile sig_atomic_t g_pending = 0;  // an end signal that came while they were
bool g_watching = false;
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

void ForgetDescriptor(int fd) {
  if (fd == g_unfinished.fd) g_unfinished.fd = -1;
}

// Only calls that are safe in a signal handler. The file is removed if its name still leads
// to the file made, as its descriptor tells; once that is closed (its close failed), by its
// name, which this run made.
void RemoveMarked() {
  Unfinished& file = g_unfinished;
  if (!file.marked) return;
  file.marked = false;
  struct stat named, made;
  const bool same =
      file.fd < 0 || (lstat(file.path.bytes, &named) == 0 && fstat(file.fd, &made) == 0 &&
                      named.st_dev == made.st_dev && named.st_ino == made.st_ino);
  const auto& line = same && unlink(file.path.bytes) == 0 ? file.removed : file.kept;
  ssize_t written = write(STDERR_FILENO, line.bytes, line.size);
  (void)written;
}

// Removes the marked file and ends the process by `signal`, as it would have ended without a
// handler; from a handler, the signal ends it as the handler returns.
void EndBySignal(int signal) {
  RemoveMarked();
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

void OnEndSignal(int signal) {
  if (g_held != 0) {
    g_pending = signal;
    return;
  }
  EndBySignal(signal);
}

// Catches the end signals that the program was not started with ignored. The fuzz targets
// run the program in a process of their own, whose signals are theirs.
void WatchEndSignals() {
#ifdef SHAR_FUZZING
  constexpr bool kOwnSignals = false;
#else
  constexpr bool kOwnSignals = true;
#endif
  if (!kOwnSignals || g_watching) return;
  g_watching = true;
  struct sigaction handler = {};
  handler.sa_handler = OnEndSignal;
  handler.sa_flags = SA_RESTART;
  sigemptyset(&handler.sa_mask);
  for (int signal : kEndSignals)
    sigaddset(&handler.sa_mask, signal);
  for (int signal : kEndSignals) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(signal, &handler, nullptr);
  }
}

}  // namespace

HeldSignals::HeldSignals() {
  g_held = g_held + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

HeldSignals::~HeldSignals() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_held = g_held - 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (g_held == 0 && g_pending != 0) EndBySignal(g_pending);
}

void MarkUnfinished(File file, const std::string& host_path, std::string_view removed,
                    std::string_view kept) {
  HeldSignals held;
  WatchEndSignals();
  Unfinished& unfinished = g_unfinished;
  if (host_path.size() >= PATH_MAX) return;
  unfinished.fd = Descriptor(file);
  unfinished.path.Set(std::string_view(host_path.c_str(), host_path.size() + 1));
  unfinished.removed.Set(removed);
  unfinished.kept.Set(kept);
  unfinished.marked = true;
}

void MarkFinished() {
  HeldSignals held;
  g_unfinished.marked = false;
  g_unfinished.fd = -1;
}

void RemoveUnfinished() {
  HeldSignals held;
  RemoveMarked();
}

}  // namespace platform
