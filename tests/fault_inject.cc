// A preloaded library that makes reads fail, for tests of what the program does when a disk
// gives an error. Every read of a file named $SHAR_FAIL_READS_OF fails with EIO once the file
// has been read from its start, so the first buffer arrives and a later one does not. With
// $SHAR_FAIL_AFTER_COPY set, reads fail so only after a copy inside the system was asked for
// such a file (and that copy fails too), so a first reading goes through.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool g_copy_asked = false;

bool Named(int fd) {
  const char* wanted = getenv("SHAR_FAIL_READS_OF");
  if (wanted == nullptr || *wanted == '\0') return false;
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* base = strrchr(target, '/');
  return strcmp(base ? base + 1 : target, wanted) == 0;
}

bool ShouldFail(int fd) {
  if (getenv("SHAR_FAIL_AFTER_COPY") != nullptr && !g_copy_asked) return false;
  return Named(fd) && lseek(fd, 0, SEEK_CUR) > 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Function = ssize_t (*)(int, void*, size_t);
  static Function real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "read"));
  if (ShouldFail(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, count);
}

extern "C" ssize_t copy_file_range(int in, off64_t* in_offset, int out, off64_t* out_offset,
                                   size_t length, unsigned flags) {
  using Function = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned);
  static Function real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "copy_file_range"));
  if (Named(in)) {
    g_copy_asked = true;
    errno = EIO;
    return -1;
  }
  return real(in, in_offset, out, out_offset, length, flags);
}
