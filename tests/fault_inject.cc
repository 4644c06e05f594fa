// A preloaded library that makes a named file misbehave while the program reads it, for
// tests of what the program does when a disk fails or another process changes a file.
//
//   SHAR_FAIL_READS_OF=name   reads of the file fail with EIO once it has been read from its
//                             start, so the first buffer arrives and a later one does not
//   SHAR_FAIL_FROM_OPEN=n     ...but only on the n-th and later opens of it (default 1)
//   SHAR_FAIL_OPENS=k         ...and on k opens from there (default 0: on every one)
//   SHAR_FAIL_CLOSE_OF=name   closes of the file fail with EIO once it is closed, as a file
//                             system that tells a write error only then does
//
//   SHAR_CHANGE_FILE=name     changes the file on its n-th open (SHAR_CHANGE_AT_OPEN, default
//                             1), before the open, or before the k-th read after that open
//                             (SHAR_CHANGE_AT_READ, default 0: at the open itself), as
//   SHAR_CHANGE=rewrite       its contents become those of $SHAR_CHANGE_SOURCE, with its old
//                             modification time put back
//               shrink:N      it is cut to N bytes
//               grow:N        N bytes of "g" without a line end are added at its end
//               fifo          it becomes a FIFO
//               zero          it becomes a link to /dev/zero
//
//   SHAR_AT_EVERY_OPEN=command runs the shell command before every open, with SHAR_OPENS set
//                             to the number of that open; it inherits the program's handles
//
//   SHAR_TABLE_FULL_FROM_OPEN=n  the n-th open the program makes, and the
//                             SHAR_TABLE_FULL_OPENS - 1 after it (default 1; -1: every one
//                             after it), find the system's table of open files full (ENFILE)
//
//   SHAR_FAIL_CREATE=e        opens that create a file fail with the error number e, the
//   SHAR_FAIL_CREATES=k       first k of them (default 0: every one)
//   SHAR_FAIL_OPENDIR=e       the n-th directory the program opens (SHAR_FAIL_OPENDIR_AT,
//                             default 1; those under /proc are not counted) fails to open
//                             with e, and with SHAR_FAIL_READDIR=e its reading fails with e
//                             after its first name
//
//   SHAR_SHORT_READ_OF=name   the k-th read (SHAR_SHORT_READ, default 1) after the n-th open
//                             of the file (SHAR_SHORT_READ_OPEN, default 1) gives half of what
//                             it is asked for, as a read of a network file system may
//
//   SHAR_AT_WRITE_OF=name     before the n-th write to the file (SHAR_AT_WRITE, default 1),
//                             runs the shell command SHAR_AT_WRITE_RUN, then sends the process
//                             the signal SHAR_AT_WRITE_SIGNAL, where they are set
//
// A seek back to a file's start begins another reading of it, as an open does, and counts as
// one. Reads by position (pread) count as reads, and a read at a position past the start fails
// as a read after the first one does. The program's threads take their turns here: what one
// open, seek or read does is done before the next begins.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <mutex>

namespace {

using OpenFunction = int (*)(const char*, int, ...);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using ReadAtFunction = ssize_t (*)(int, void*, size_t, off_t);

ReadFunction RealRead() {
  static ReadFunction real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  return real;
}

// One open or read at a time, whatever thread makes it.
std::recursive_mutex& Turn() {
  static std::recursive_mutex turn;
  return turn;
}

int Setting(const char* name, int otherwise) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0' ? atoi(value) : otherwise;
}

bool HasBaseName(const char* path, const char* wanted) {
  if (wanted == nullptr || *wanted == '\0') return false;
  const char* base = strrchr(path, '/');
  return strcmp(base ? base + 1 : path, wanted) == 0;
}

// The path of the file behind `fd`, by the name it was opened under.
bool PathOf(int fd, char (&path)[PATH_MAX]) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return true;
}

bool Named(int fd, const char* wanted) {
  char path[PATH_MAX];
  return wanted != nullptr && *wanted != '\0' && PathOf(fd, path) && HasBaseName(path, wanted);
}

// Opens that find the system's table full.
int g_opens = 0;

bool TableFull() {
  const int from = Setting("SHAR_TABLE_FULL_FROM_OPEN", 0);
  const int count = Setting("SHAR_TABLE_FULL_OPENS", 1);
  const int number = ++g_opens;
  return from != 0 && number >= from && (count < 0 || number < from + count);
}

// Creates that fail.
int g_creates = 0;

bool CreateFails() {
  const int error = Setting("SHAR_FAIL_CREATE", 0), count = Setting("SHAR_FAIL_CREATES", 0);
  if (error == 0 || (count != 0 && g_creates >= count)) return false;
  ++g_creates;
  errno = error;
  return true;
}

// Read faults.
int g_fail_opens = 0;   // opens of the failing file so far
int g_failing_fd = -1;  // the descriptor whose reads fail

// Short reads.
int g_short_opens = 0;
int g_short_fd = -1;  // the descriptor whose reads count towards the short one
int g_short_reads = 0;

// Changes.
int g_change_opens = 0;
int g_change_fd = -1;  // the descriptor whose reads count towards the change
int g_change_reads = 0;
bool g_changed = false;
char g_change_path[PATH_MAX];

void Change() {
  g_changed = true;
  const char* how = getenv("SHAR_CHANGE");
  if (how == nullptr) return;
  const char* path = g_change_path;
  OpenFunction real_open = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
  if (strcmp(how, "rewrite") == 0) {
    struct stat before;
    stat(path, &before);
    int in = real_open(getenv("SHAR_CHANGE_SOURCE"), O_RDONLY);
    int out = real_open(path, O_WRONLY | O_TRUNC);
    char buffer[65536];
    for (ssize_t n; in >= 0 && (n = RealRead()(in, buffer, sizeof buffer)) > 0;)
      if (write(out, buffer, n) != n) break;
    close(in);
    close(out);
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, path, times, 0);
  } else if (strncmp(how, "shrink:", 7) == 0) {
    if (truncate(path, atol(how + 7)) != 0) perror("shrink");
  } else if (strncmp(how, "grow:", 5) == 0) {
    int out = real_open(path, O_WRONLY | O_APPEND);
    static char buffer[1 << 20];
    memset(buffer, 'g', sizeof buffer);
    for (long left = atol(how + 5); out >= 0 && left > 0;) {
      long n = left < static_cast<long>(sizeof buffer) ? left : static_cast<long>(sizeof buffer);
      if (write(out, buffer, n) != n) break;
      left -= n;
    }
    close(out);
  } else if (strcmp(how, "fifo") == 0) {
    unlink(path);
    mkfifo(path, 0644);
  } else if (strcmp(how, "zero") == 0) {
    unlink(path);
    if (symlink("/dev/zero", path) != 0) perror("zero");
  }
}

void RunAtOpen() {
  static int opens = 0;
  // The command's own opens, made from this thread, run no command.
  static thread_local bool running = false;
  const char* command = getenv("SHAR_AT_EVERY_OPEN");
  if (command == nullptr || *command == '\0' || running) return;
  running = true;
  char number[16];
  snprintf(number, sizeof number, "%d", ++opens);
  setenv("SHAR_OPENS", number, 1);
  // The command's own programs run without this library.
  unsetenv("LD_PRELOAD");
  if (system(command) == -1) perror("at every open");
  running = false;
}

// Called before every open: counts the opens of the named files and makes the changes due.
void BeforeOpen(const char* path) {
  RunAtOpen();
  if (!g_changed && HasBaseName(path, getenv("SHAR_CHANGE_FILE")) &&
      ++g_change_opens == Setting("SHAR_CHANGE_AT_OPEN", 1)) {
    if (realpath(path, g_change_path) == nullptr) snprintf(g_change_path, PATH_MAX, "%s", path);
    if (Setting("SHAR_CHANGE_AT_READ", 0) == 0) Change();
  }
}

// Called after every open that made `fd`.
void AfterOpen(const char* path, int fd) {
  if (fd < 0) return;
  if (HasBaseName(path, getenv("SHAR_FAIL_READS_OF"))) {
    const int from = Setting("SHAR_FAIL_FROM_OPEN", 1), count = Setting("SHAR_FAIL_OPENS", 0);
    const int number = ++g_fail_opens;
    const bool fails = number >= from && (count == 0 || number < from + count);
    if (fails)
      g_failing_fd = fd;
    else if (g_failing_fd == fd)
      g_failing_fd = -1;
  }
  if (!g_changed && g_change_opens == Setting("SHAR_CHANGE_AT_OPEN", 1) &&
      HasBaseName(path, getenv("SHAR_CHANGE_FILE")))
    g_change_fd = fd;
  if (HasBaseName(path, getenv("SHAR_SHORT_READ_OF")) &&
      ++g_short_opens == Setting("SHAR_SHORT_READ_OPEN", 1)) {
    g_short_fd = fd;
    g_short_reads = 0;
  }
}

int OpenWith(const char* symbol, const char* path, int flags, va_list args) {
  mode_t mode = (flags & O_CREAT) ? va_arg(args, mode_t) : 0;
  OpenFunction real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, symbol));
  std::lock_guard<std::recursive_mutex> turn(Turn());
  if (TableFull()) {
    errno = ENFILE;
    return -1;
  }
  if ((flags & O_CREAT) && CreateFails()) return -1;
  BeforeOpen(path);
  int fd = real(path, flags, mode);
  AfterOpen(path, fd);
  return fd;
}

// Makes the change due before this read of `fd`, and answers whether the read must fail:
// `later` tells that it reads past what the first read of the file gave.
bool BeforeRead(int fd, bool later) {
  if (fd == g_change_fd && !g_changed && Named(fd, getenv("SHAR_CHANGE_FILE")) &&
      ++g_change_reads == Setting("SHAR_CHANGE_AT_READ", 0))
    Change();
  return fd == g_failing_fd && Named(fd, getenv("SHAR_FAIL_READS_OF")) && later;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenWith("open", path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenWith("open64", path, flags, args);
  va_end(args);
  return fd;
}

// Directories that fail to open or to be read.
int g_directories = 0;
DIR* g_failing_directory = nullptr;
bool g_first_name_given = false;

extern "C" DIR* opendir(const char* path) {
  using OpenDirFunction = DIR* (*)(const char*);
  static OpenDirFunction real = reinterpret_cast<OpenDirFunction>(dlsym(RTLD_NEXT, "opendir"));
  std::lock_guard<std::recursive_mutex> turn(Turn());
  const bool counted = strncmp(path, "/proc/", 6) != 0;
  const bool due = counted && Setting("SHAR_FAIL_OPENDIR_AT", 1) == ++g_directories;
  const int error = Setting("SHAR_FAIL_OPENDIR", 0);
  if (due && error != 0) {
    errno = error;
    return nullptr;
  }
  DIR* dir = real(path);
  if (due && Setting("SHAR_FAIL_READDIR", 0) != 0) {
    g_failing_directory = dir;
    g_first_name_given = false;
  }
  return dir;
}

using ReadDirFunction = struct dirent* (*)(DIR*);

static struct dirent* ReadDirWith(const char* symbol, DIR* dir) {
  ReadDirFunction real = reinterpret_cast<ReadDirFunction>(dlsym(RTLD_NEXT, symbol));
  if (dir != nullptr && dir == g_failing_directory) {
    if (g_first_name_given) {
      errno = Setting("SHAR_FAIL_READDIR", 0);
      return nullptr;
    }
    g_first_name_given = true;
  }
  return real(dir);
}

extern "C" struct dirent* readdir(DIR* dir) { return ReadDirWith("readdir", dir); }

extern "C" struct dirent64* readdir64(DIR* dir) {
  return reinterpret_cast<struct dirent64*>(ReadDirWith("readdir64", dir));
}

extern "C" int closedir(DIR* dir) {
  using CloseDirFunction = int (*)(DIR*);
  static CloseDirFunction real = reinterpret_cast<CloseDirFunction>(dlsym(RTLD_NEXT, "closedir"));
  if (dir == g_failing_directory) g_failing_directory = nullptr;
  return real(dir);
}

// Writes, and what happens before one of them.
int g_writes_of_file = 0;

void BeforeWrite(int fd) {
  const char* name = getenv("SHAR_AT_WRITE_OF");
  if (name == nullptr || *name == '\0' || fd <= 2 || !Named(fd, name)) return;
  if (++g_writes_of_file != Setting("SHAR_AT_WRITE", 1)) return;
  const char* command = getenv("SHAR_AT_WRITE_RUN");
  if (command != nullptr && *command != '\0') {
    unsetenv("LD_PRELOAD");
    if (system(command) == -1) perror("at write");
  }
  if (const int signal = Setting("SHAR_AT_WRITE_SIGNAL", 0)) kill(getpid(), signal);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  static WriteFunction real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  BeforeWrite(fd);
  return real(fd, buffer, count);
}

extern "C" ssize_t writev(int fd, const struct iovec* vectors, int count) {
  using WritevFunction = ssize_t (*)(int, const struct iovec*, int);
  static WritevFunction real = reinterpret_cast<WritevFunction>(dlsym(RTLD_NEXT, "writev"));
  BeforeWrite(fd);
  return real(fd, vectors, count);
}

extern "C" int close(int fd) {
  using CloseFunction = int (*)(int);
  CloseFunction real = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
  const bool fails = Named(fd, getenv("SHAR_FAIL_CLOSE_OF"));
  const int result = real(fd);
  if (result != 0 || !fails) return result;
  errno = EIO;
  return -1;
}

using SeekFunction = off_t (*)(int, off_t, int);

static off_t SeekWith(const char* symbol, int fd, off_t offset, int whence) {
  SeekFunction real = reinterpret_cast<SeekFunction>(dlsym(RTLD_NEXT, symbol));
  std::lock_guard<std::recursive_mutex> turn(Turn());
  char path[PATH_MAX];
  if (offset != 0 || whence != SEEK_SET || !PathOf(fd, path)) return real(fd, offset, whence);
  BeforeOpen(path);
  off_t at = real(fd, offset, whence);
  AfterOpen(path, fd);
  return at;
}

extern "C" off_t lseek(int fd, off_t offset, int whence) {
  return SeekWith("lseek", fd, offset, whence);
}

extern "C" off_t lseek64(int fd, off_t offset, int whence) {
  return SeekWith("lseek64", fd, offset, whence);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  {
    std::lock_guard<std::recursive_mutex> turn(Turn());
    if (BeforeRead(fd, lseek(fd, 0, SEEK_CUR) > 0)) {
      errno = EIO;
      return -1;
    }
    if (fd == g_short_fd && ++g_short_reads == Setting("SHAR_SHORT_READ", 1)) count /= 2;
  }
  return RealRead()(fd, buffer, count);
}

static ssize_t ReadAt(const char* symbol, int fd, void* buffer, size_t count, off_t offset) {
  ReadAtFunction real = reinterpret_cast<ReadAtFunction>(dlsym(RTLD_NEXT, symbol));
  {
    std::lock_guard<std::recursive_mutex> turn(Turn());
    if (BeforeRead(fd, offset > 0)) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd, buffer, count, offset);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return ReadAt("pread", fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return ReadAt("pread64", fd, buffer, count, offset);
}
