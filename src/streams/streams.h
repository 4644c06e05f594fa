// What the program's streams share: the status of their operations, and how many bytes they
// read or write at a time.
#ifndef SHAR_STREAMS_STREAMS_H_
#define SHAR_STREAMS_STREAMS_H_

#include <cstddef>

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

#endif  // SHAR_STREAMS_STREAMS_H_
