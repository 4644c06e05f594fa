// A preloaded library that makes the machine run short while the program runs, for tests of
// what the program does when memory or threads run out. Allocations are counted from the
// start of the program's main function, so that the loader and the libraries' own start are
// left alone.
//
//   SHAR_FAIL_ALLOCATIONS_FROM=n    the n-th allocation and every later one fail
//   SHAR_FAIL_ALLOCATION=n          the n-th allocation fails, and no other
//   SHAR_FAIL_ALLOCATION_OF_SIZE=n  every allocation of exactly n bytes fails
//   SHAR_FAIL_THREAD_ALLOCATIONS=1  every allocation of a thread but the program's own fails
//   SHAR_FAIL_THREADS=1             no thread can be started
//
// A program built with AddressSanitizer keeps its own allocator, which this one cannot fail.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

long Setting(const char* name, long otherwise) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0' ? atol(value) : otherwise;
}

bool OnAThread() { return syscall(SYS_gettid) != getpid(); }

// Whether the allocation being made, of `size` bytes, fails.
bool AllocationFails(size_t size) {
  if (!g_counting) return false;
  static const long of_size = Setting("SHAR_FAIL_ALLOCATION_OF_SIZE", 0);
  if (of_size != 0 && size == static_cast<size_t>(of_size)) return true;
  static const long from = Setting("SHAR_FAIL_ALLOCATIONS_FROM", 0);
  static const long only = Setting("SHAR_FAIL_ALLOCATION", 0);
  static const bool threads = Setting("SHAR_FAIL_THREAD_ALLOCATIONS", 0) != 0;
  if (from == 0 && only == 0 && !threads) return false;
  const long number = ++g_allocations;
  return (from != 0 && number >= from) || number == only || (threads && OnAThread());
}

// Whether the allocation being made fails, as it then does: with ENOMEM.
bool Refused(size_t size) {
  if (!AllocationFails(size)) return false;
  errno = ENOMEM;
  return true;
}

using MainFunction = int (*)(int, char**, char**);
MainFunction g_main = nullptr;

int CountedMain(int argc, char** argv, char** environment) {
  g_counting = true;
  return g_main(argc, argv, environment);
}

}  // namespace

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);

extern "C" void* malloc(size_t size) {
  if (Refused(size)) return nullptr;
  return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
  if (Refused(count * size)) return nullptr;
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* old, size_t size) {
  if (Refused(size)) return nullptr;
  return __libc_realloc(old, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  if (Refused(size)) return nullptr;
  return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  if (AllocationFails(size)) return ENOMEM;
  void* memory = __libc_memalign(alignment, size);
  if (memory == nullptr) return ENOMEM;
  *out = memory;
  return 0;
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static CreateFunction real = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
  if (g_counting && Setting("SHAR_FAIL_THREADS", 0) != 0) return EAGAIN;
  return real(thread, attributes, start, argument);
}

// The program's main function starts the counts.
extern "C" int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(),
                                 void (*fini)(), void (*loader_fini)(), void* stack_end) {
  using StartFunction =
      int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
  StartFunction real = reinterpret_cast<StartFunction>(dlsym(RTLD_NEXT, "__libc_start_main"));
  g_main = main;
  return real(CountedMain, argc, argv, init, fini, loader_fini, stack_end);
}
