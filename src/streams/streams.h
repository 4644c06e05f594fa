// What the program's streams share: the status of their operations, and how many bytes they
// read or write at a time.
#ifndef SHAR_STREAMS_STREAMS_H_
#define SHAR_STREAMS_STREAMS_H_

#include <cstddef>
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

// Bytes a stream reads or writes at a time: as much as measures fastest here, and little
// beside the memory a run may take.
constexpr std::size_t kStreamBuffer = 512 * 1024;

// A block of bytes taken where failing to get it is told by the program, not thrown: `nullptr`
// where memory is short. (A nothrow new throws and catches inside the runtime, which ends the
// process where memory is so short that the runtime could not keep its own room to throw.)
struct FreeBytes {
  void operator()(char* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<char[], FreeBytes>;
inline Bytes TakeBytes(std::size_t size) {
  return Bytes(static_cast<char*>(std::malloc(size == 0 ? 1 : size)));
}

#endif  // SHAR_STREAMS_STREAMS_H_
