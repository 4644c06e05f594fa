// What the program's streams share: the status of their operations, and how many bytes they
// read or write at a time.
#ifndef SHAR_STREAMS_STREAMS_H_
#define SHAR_STREAMS_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/platform.h"

// 0 for success, otherwise the error number of the failed operation.
using IOStatus = platform::Status;

constexpr IOStatus kStreamNotOpen = 103;
constexpr IOStatus kOutOfMemory = platform::kOutOfMemory;
// The runtime's number for a failed disk read, the status of a run whose archive a read error
// cut short.
constexpr IOStatus kDiskReadError = 100;

// Bytes a stream reads or writes at a time, a block: few enough to stay in the processor's
// cache while they are read, checked and written, which measures fastest, and many enough
// that the calls stay few (1,600 reads for 200 MB).
constexpr std::size_t kStreamBuffer = 128 * 1024;

// A block of bytes taken where failing to get it is told by the program, not thrown: `nullptr`
// where memory is short. (A nothrow new throws and catches inside the runtime, which ends the
// process where memory is so short that the runtime could not keep its own room to throw.)
// It starts at a page boundary: the system copies into a block that does not several times
// slower on some processors, which a read into it pays.
struct FreeBytes {
  void operator()(char* bytes) const {
    if (bytes != nullptr) std::free(reinterpret_cast<void**>(bytes)[-1]);
  }
};
using Bytes = std::unique_ptr<char[], FreeBytes>;
constexpr std::size_t kPageSize = 4096;
// What the allocator is asked for to give `size` bytes so.
constexpr std::size_t AllocatedFor(std::size_t size) { return size + kPageSize + sizeof(void*); }
inline Bytes TakeBytes(std::size_t size) {
  // The block the allocator gave is kept in the bytes just before the one answered.
  void* taken = std::malloc(AllocatedFor(size));
  if (taken == nullptr) return Bytes();
  const auto first = reinterpret_cast<std::uintptr_t>(taken) + sizeof(void*);
  char* aligned = reinterpret_cast<char*>((first + kPageSize - 1) / kPageSize * kPageSize);
  reinterpret_cast<void**>(aligned)[-1] = taken;
  return Bytes(aligned);
}

#endif  // SHAR_STREAMS_STREAMS_H_
