// A preloaded library that makes reads fail, for tests of what the program does when a disk
// gives an error. Every read of a file whose name is $SHAR_FAIL_READS_OF fails with EIO once
// the file has been read from its start, so the first buffer arrives and a later one does not.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool ShouldFail(int fd) {
  const char* wanted = getenv("SHAR_FAIL_READS_OF");
  if (wanted == nullptr || *wanted == '\0')
    return false;
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0)
    return false;
  target[n] = '\0';
  const char* base = strrchr(target, '/');
  base = base ? base + 1 : target;
  return strcmp(base, wanted) == 0 && lseek(fd, 0, SEEK_CUR) > 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using ReadFunction = ssize_t (*)(int, void*, size_t);
  static ReadFunction real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  if (ShouldFail(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, count);
}
