// The writing on a thread of its own: while one block is written, the program's own thread
// reads and checks the next. Jobs are written in the order they are handed over, each in one
// gathered write; a write that fails stops the writing, so that no byte after it is written,
// and the failure is kept with the place of the write that handed the job over.
#ifndef SHAR_STREAMS_BLOCK_WRITER_H_
#define SHAR_STREAMS_BLOCK_WRITER_H_

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/platform.h"
#include "streams/sites.h"
#include "streams/streams.h"
#include "streams/threads.h"

// A write that failed, and the place of the write that handed it over; status 0 is none.
struct WriteFailure {
  IOStatus status = 0;
  Site site = Site::kFinalFlush;
};

// One gathered write: the pieces, in order, to the file.
struct WriteJob {
  static constexpr std::size_t kMostPieces = 32;
  platform::File file;
  std::array<std::string_view, kMostPieces> pieces;
  std::size_t count = 0;
  Site site = Site::kFinalFlush;
};

class BlockWriter {
 public:
  BlockWriter() = default;
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  // Writes the jobs it holds, then ends its thread.
  ~BlockWriter();

  // Starts the writing thread, where the process may run on `processors` (those it may run
  // on, unless told) and so on one beside the one its own thread takes, and the system lets a
  // thread start; answers whether it runs. It is tried once: without it, nothing is written
  // here, and the caller writes.
  bool Start();
  bool Start(unsigned processors);
  bool running() const { return thread_.started(); }
  // Hands `job` over and answers its ticket, one more than the last; waits while the writer
  // holds kJobs jobs not yet written. Once a write has failed, jobs are taken and not written.
  std::uint64_t Submit(const WriteJob& job);
  // Waits until every job up to `ticket` is written or the writing has stopped; answers the
  // first failure, if any.
  WriteFailure WaitFor(std::uint64_t ticket);
  // The same for every job handed over.
  WriteFailure Drain();
  // Whether every job handed over is written, and the first failure so far; neither waits.
  bool idle();
  WriteFailure failure();

  // How many jobs it holds at most.
  static constexpr std::size_t kJobs = 4;

 private:
  void Run();

  // Shared with the writing thread, under lock_.
  std::mutex lock_;
  std::condition_variable handed_;    // a job was handed over, or the writer is to stop
  std::condition_variable written_;   // a job was written
  std::array<WriteJob, kJobs> jobs_;  // job k (counted from 1) stands at (k - 1) % kJobs
  std::uint64_t handed_count_ = 0;
  std::uint64_t written_count_ = 0;  // written, or passed over after a failure
  WriteFailure failure_;
  bool stopping_ = false;
  // The program's own thread starts and joins it.
  bool tried_ = false;
  OwnThread thread_;
};

#endif  // SHAR_STREAMS_BLOCK_WRITER_H_
