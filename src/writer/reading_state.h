// The state that the first reading's threads share, and its measures: each field says which
// thread writes it, and under what guard.
#ifndef SHAR_WRITER_READING_STATE_H_
#define SHAR_WRITER_READING_STATE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "filelist/file_list.h"
#include "streams/streams.h"
#include "writer/first_reading.h"
#include "writer/word_search.h"
#include "writer/words.h"

namespace first_reading {

// What one read takes: as much as the second reading takes, so that a file this reading
// keeps is one that reading would have read in one go.
constexpr std::size_t kReadSize = kStreamBuffer;
constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
// How far past its end a range reads at a time to end its last line: far more than the
// longest word, so that one read is enough but where NUL bytes stand between.
constexpr std::size_t kPastEnd = 256;
// A range that finds more words than this leaves its file to be read again whole, in order:
// its words are held until the ranges before it are known, and text holds few.
constexpr std::size_t kRangeWords = 64;
// More threads than this gain nothing: the reads then wait on each other.
constexpr unsigned kMostThreads = 8;
// Less work than this is done on the program's own thread alone: starting threads would cost
// more than they save.
constexpr std::uint64_t kThreadedBytes = 1 << 20;
constexpr std::size_t kThreadedFiles = 16;
// The descriptors that the handles held for the copy leave free: one for each reader, and a
// few for the rest of the run, which opens one file at a time.
constexpr std::size_t kHandlesKeptBack = kMostThreads + 4;

// One range of a large file, and what its reading found.
struct Range {
  std::size_t file;
  std::uint64_t start;
  std::uint64_t end;  // kToTheEnd for the last range of a file
  std::vector<std::int64_t> words;
  std::int64_t first_word = -1;  // the word its first line is, if a line starts there
  LastByte last = LastByte::kUnknown;
  bool overflow = false;  // it found more than kRangeWords words
  bool ctrl_z = false;    // the text ended inside it
  bool failed = false;    // it was not read through, for a fault or for want of a handle or memory
};

// How reading a whole file ended.
enum class Outcome {
  kDone,      // read, or passed over for a fault that its copy meets again
  kNoHandle,  // not opened: the table of descriptors was full
  kFailed,    // a read failed: read again once, after the join
};

// A mark for each file, a bit each: set by any thread without a lock, read after the join.
struct FileMarks {
  explicit FileMarks(std::size_t files) : bits((files + 63) / 64) {}
  void Set(std::size_t i) {
    bits[i / 64].fetch_or(std::uint64_t{1} << (i % 64), std::memory_order_relaxed);
  }
  bool operator[](std::size_t i) const {
    return (bits[i / 64].load(std::memory_order_relaxed) >> (i % 64) & 1) != 0;
  }
  std::vector<std::atomic<std::uint64_t>> bits;
};

// What the threads share.
struct Reading {
  Reading(const FileList& files, TakenWords& words, KeptTexts* keep, ReadingShape shape)
      : files(files),
        keep(keep),
        shape(shape),
        ranged(files.entries.size(), false),
        again(files.entries.size()),
        words(words) {}

  // Set by the plan before the threads start (with the room of `keep->texts` and the size of
  // `keep->files`); no thread writes them.
  const FileList& files;
  KeptTexts* keep;
  const ReadingShape shape;
  std::vector<bool> ranged;  // for each file: it is read in ranges
  // Each written only by the task that reads the range or the file, and by the program's own
  // thread after the join: a range; a file's slot of `keep->files`.
  std::vector<Range> ranges;  // in list order, each file's in order
  // Atomic, read and written by every thread.
  FileMarks again;                   // for each file: to be read after the join
  std::atomic<std::size_t> next{0};  // the next task to take
  std::atomic<bool> short_of_handles{false};
  // Under `words_lock`, until the join; the program's own thread's alone after it.
  std::mutex words_lock;
  TakenWords& words;
  // Under `held_lock`: the handles held in `keep->held` for the copy, and how many more may be.
  std::mutex held_lock;
  std::size_t spare_handles = 0;
  bool given_back = false;  // the table was found full: none is held any more
};

}  // namespace first_reading

#endif  // SHAR_WRITER_READING_STATE_H_
