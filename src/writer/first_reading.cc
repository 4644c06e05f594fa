#include "writer/first_reading.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "lines/kernels.h"
#include "lines/line_rules.h"
#include "platform/platform.h"
#include "streams/streams.h"
#include "writer/word_search.h"

namespace {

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

// What the threads share.
struct Reading {
  Reading(const FileList& files, TakenWords& words, KeptTexts* keep, ReadingShape shape)
      : files(files),
        keep(keep),
        shape(shape),
        ranged(files.entries.size(), false),
        again(files.entries.size(), 0),
        words(words) {}

  // Set before the threads start; no thread writes them.
  const FileList& files;
  KeptTexts* keep;
  const ReadingShape shape;
  std::vector<bool> ranged;  // for each file: it is read in ranges
  // Each written only by the task that reads the range or the file: a range; a file's entry
  // of `again` and its slot of `keep->files`.
  std::vector<Range> ranges;         // in list order, each file's in order
  std::vector<unsigned char> again;  // for each file: to be read after the join
  // Atomic, read and written by every thread.
  std::atomic<std::size_t> next{0};  // the next task to take
  std::atomic<bool> short_of_handles{false};
  // Under `words_lock`.
  std::mutex words_lock;
  TakenWords& words;
  // Under `held_lock`: the handles held in `keep->held` for the copy, and how many more may be.
  std::mutex held_lock;
  std::size_t spare_handles = 0;
  bool given_back = false;  // the table was found full: none is held any more
};

void NoteFound(Reading& reading, std::vector<std::int64_t>& found) {
  if (found.empty()) return;
  std::lock_guard<std::mutex> hold(reading.words_lock);
  for (std::int64_t number : found)
    reading.words.Note(number);
  found.clear();
}

// Keeps the text of file `i`, which `bytes` hold whole, where its room allows.
void Keep(Reading& reading, std::size_t i, std::string_view bytes) {
  KeptText& slot = reading.keep->files[i];
  const std::size_t ctrl_z = bytes.find(kCtrlZ);
  const std::string_view text = bytes.substr(0, ctrl_z);
  if (text.size() > slot.size) return;
  if (!text.empty()) std::memcpy(reading.keep->texts.get() + slot.at, text.data(), text.size());
  slot.size = static_cast<std::uint32_t>(text.size()) & 0x3FFFFFFFu;
  slot.text_after_ctrl_z = ctrl_z != std::string_view::npos && ctrl_z + 1 < bytes.size();
  slot.kept = 1;
}

// Holds `file` open in the slot of file `i` for its copy, where a handle is to spare; the
// file is closed otherwise, when its owner ends.
void Hold(Reading& reading, std::size_t i, platform::OwnedFile& file) {
  std::lock_guard<std::mutex> hold(reading.held_lock);
  if (reading.spare_handles == 0) return;
  --reading.spare_handles;
  reading.keep->held.push_back(HeldFile{i, std::move(file)});
}

// Closes the handles held for the copy, which opens their files again, and holds no more.
void GiveBack(Reading& reading) {
  std::lock_guard<std::mutex> hold(reading.held_lock);
  if (reading.given_back || reading.keep == nullptr) return;
  reading.keep->held.clear();
  reading.spare_handles = 0;
  reading.given_back = true;
}

// Opens file `i`. Where the table of descriptors is full, the handles held are given back
// and the open is tried once more (a table full for the whole system may stay full).
platform::Status Open(Reading& reading, std::size_t i, platform::OwnedFile& file) {
  const std::string path = EntryHostPath(reading.files, reading.files.entries[i]);
  platform::File opened;
  platform::Status status = platform::OpenForReading(path, opened);
  if (status == platform::kTooManyOpenFiles) {
    GiveBack(reading);
    status = platform::OpenForReading(path, opened);
  }
  if (status == platform::kTooManyOpenFiles) reading.short_of_handles = true;
  file = platform::OwnedFile(opened);
  return status;
}

// Reads file `i` from its start to its end or its first Ctrl-Z, keeping it if `keep`: its
// text where one read gives it whole and its room allows, else the file itself, held open for
// its copy while handles are to spare. A file that cannot be opened is passed over, and one
// that cannot be read through is answered kFailed: its copy opens it again and meets the
// fault there.
Outcome ReadWhole(Reading& reading, std::size_t i, char* buffer, bool keep) {
  platform::OwnedFile file;
  const platform::Status status = Open(reading, i, file);
  if (status == platform::kTooManyOpenFiles) return Outcome::kNoHandle;
  if (status != 0) return Outcome::kDone;
  WordScanner scanner(true);
  bool failed = false;
  for (bool first = true;; first = false) {
    std::size_t got = 0;
    if (platform::Read(file.get(), buffer, kReadSize, got) != 0) {
      failed = true;
      break;
    }
    const std::string_view bytes(buffer, got);
    // A short read of a regular file is its end.
    const bool last = got < kReadSize;
    if (first && last && keep) Keep(reading, i, bytes);
    if (!scanner.Add(bytes) || last) {
      scanner.Finish();
      NoteFound(reading, scanner.found);
      break;
    }
    NoteFound(reading, scanner.found);
  }
  if (failed) return Outcome::kFailed;
  if (keep && !reading.keep->files[i].kept) Hold(reading, i, file);
  return Outcome::kDone;
}

void TakeFound(Range& range, WordScanner& scanner) {
  range.overflow = range.overflow || range.words.size() + scanner.found.size() > kRangeWords;
  if (!range.overflow)
    range.words.insert(range.words.end(), scanner.found.begin(), scanner.found.end());
  scanner.found.clear();
}

void ReadRange(Reading& reading, Range& range, char* buffer) {
  platform::OwnedFile file;
  if (Open(reading, range.file, file) != 0) {
    range.failed = true;
    return;
  }
  WordScanner scanner(range.start == 0);
  std::uint64_t at = range.start;
  bool file_end = false;  // the file ended inside the range
  for (bool going = true; going && at < range.end;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, range.end - at));
    std::size_t got = 0;
    if (platform::ReadAt(file.get(), at, buffer, want, got) != 0) {
      range.failed = true;
      break;
    }
    going = scanner.Add(std::string_view(buffer, got));
    TakeFound(range, scanner);
    at += got;
    file_end = got < want;
    going = going && !file_end;
  }
  range.last = scanner.last();
  range.ctrl_z = scanner.ctrl_z;
  // A line that starts in the range is looked at to its end, wherever that is.
  while (!range.failed && !file_end && !scanner.ctrl_z && scanner.line_under_way()) {
    std::size_t got = 0;
    if (platform::ReadAt(file.get(), at, buffer, kPastEnd, got) != 0) {
      range.failed = true;
      break;
    }
    file_end = got == 0;
    scanner.AddPastEnd(std::string_view(buffer, got));
    at += got;
  }
  if (file_end) scanner.Finish();
  TakeFound(range, scanner);
  range.first_word = scanner.first_word;
}

std::size_t TaskCount(const Reading& reading) {
  return reading.ranges.size() + reading.files.entries.size();
}

// Does task `t`: a range, or a whole file that is not read in ranges.
Outcome Do(Reading& reading, std::size_t t, char* buffer) {
  const std::size_t ranges = reading.ranges.size();
  if (t < ranges) {
    ReadRange(reading, reading.ranges[t], buffer);
    return Outcome::kDone;
  }
  if (reading.ranged[t - ranges]) return Outcome::kDone;
  return ReadWhole(reading, t - ranges, buffer, reading.keep != nullptr);
}

// Takes tasks in turn until none is left: the ranges first, then the whole files. A task that
// a handle or memory was lacking for, or a whole file whose read failed, is left for after the
// join; a thread that memory failed takes no more.
void Work(Reading& reading, char* buffer) {
  const std::size_t ranges = reading.ranges.size();
  for (std::size_t t; (t = reading.next.fetch_add(1)) < TaskCount(reading);) {
    bool memory = false;
    Outcome outcome = Outcome::kDone;
    try {
      outcome = Do(reading, t, buffer);
    } catch (const std::bad_alloc&) {
      memory = true;
    }
    if (outcome == Outcome::kDone && !memory) continue;
    if (t < ranges)
      reading.ranges[t].failed = true;
    else
      reading.again[t - ranges] = 1;
    if (memory) return;
  }
}

// After the join, on the program's own thread alone: the tasks that no thread took, and the
// files left for now, with no handle of the reading held where handles ran short. A file that
// still cannot be opened or read through is passed over: its copy meets the same fault.
void FinishAlone(Reading& reading, char* buffer) {
  if (reading.short_of_handles) GiveBack(reading);
  const std::size_t ranges = reading.ranges.size();
  for (std::size_t t; (t = reading.next.fetch_add(1)) < TaskCount(reading);)
    if (Do(reading, t, buffer) != Outcome::kDone && t >= ranges) reading.again[t - ranges] = 1;
  for (std::size_t i = 0; i < reading.again.size(); ++i)
    if (reading.again[i]) ReadWhole(reading, i, buffer, reading.keep != nullptr);
}

// Notes the words of each ranged file in the order of its ranges, up to its first Ctrl-Z; a
// range's first line counts where the range before ended a line. A file whose ranges found
// too many words, or one of which was not read through, is read again whole.
void MergeRanges(Reading& reading, char* buffer) {
  std::vector<Range>& ranges = reading.ranges;
  for (std::size_t r = 0, end; r < ranges.size(); r = end) {
    const std::size_t file = ranges[r].file;
    bool again = false;
    for (end = r; end < ranges.size() && ranges[end].file == file; ++end)
      again = again || ranges[end].overflow || ranges[end].failed;
    if (again) {
      ReadWhole(reading, file, buffer, false);
      continue;
    }
    LastByte before = LastByte::kBreak;
    for (std::size_t k = r; k < end; ++k) {
      const Range& range = ranges[k];
      if (range.first_word >= 0 && before == LastByte::kBreak) reading.words.Note(range.first_word);
      for (std::int64_t number : range.words)
        reading.words.Note(number);
      if (range.ctrl_z) break;
      if (range.last != LastByte::kUnknown) before = range.last;
    }
  }
}

// Plans the ranges of the large files, the room for the small ones' texts (none unless
// `memory_to_spare`, nor where memory is short for it: the copy reads them again) and the
// handles to hold the others open.
void Plan(Reading& reading, bool memory_to_spare) {
  const std::vector<FileEntry>& entries = reading.files.entries;
  const std::uint64_t range = std::max<std::uint64_t>(1, reading.shape.range_size);
  std::size_t room = 0;
  KeptTexts* keep = reading.keep;
  if (keep != nullptr) {
    keep->files.clear();
    keep->files.resize(entries.size());
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint64_t size = entries[i].size();
    if (size / range >= 2) {
      reading.ranged[i] = true;
      const std::uint64_t count = size / range;
      for (std::uint64_t k = 0; k < count; ++k)
        reading.ranges.push_back(
            Range{i, k * range, k + 1 == count ? kToTheEnd : (k + 1) * range, {}});
    } else if (keep != nullptr && size < kReadSize && room + size <= kKeepBudget) {
      keep->files[i].at = static_cast<std::uint32_t>(room);
      keep->files[i].size = static_cast<std::uint32_t>(size) & 0x3FFFFFFFu;
      room += size;
    }
  }
  if (keep == nullptr) return;
  if (memory_to_spare) keep->texts = TakeBytes(room);
  std::size_t unkept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Without the room, no slot points into it.
    if (!keep->texts) keep->files[i] = KeptText{};
    unkept += !reading.ranged[i] && keep->files[i].size == 0;
  }
  reading.spare_handles = platform::ReserveHandles(unkept, kHandlesKeptBack);
  // Room for the handles once, before the threads hold them; without it none is held.
  try {
    keep->held.reserve(reading.spare_handles);
  } catch (const std::bad_alloc&) {
    reading.spare_handles = 0;
  }
}

unsigned ThreadsFor(const FileList& files, std::size_t tasks, unsigned wanted) {
  if (wanted != 0) return wanted;
  std::uint64_t bytes = 0;
  for (const FileEntry& entry : files.entries)
    bytes += entry.size();
  if (bytes < kThreadedBytes && files.entries.size() < kThreadedFiles) return 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({cores, kMostThreads, tasks}));
}

// Starts up to `count` helpers, each with a buffer of its own, as far as memory and the
// system allow: fewer threads do the same work.
void StartHelpers(Reading& reading, unsigned count, std::vector<Bytes>& buffers,
                  std::vector<std::thread>& helpers) {
  try {
    buffers.reserve(count);
    helpers.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
      Bytes buffer = TakeBytes(kReadSize);
      if (!buffer) return;
      helpers.emplace_back(Work, std::ref(reading), buffer.get());
      buffers.push_back(std::move(buffer));
    }
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
}

// Notes in `words` what every file's lines take, keeping texts in `keep` unless it is null.
void NoteEveryFile(const FileList& files, TakenWords& words, KeptTexts* keep, ReadingShape shape) {
  Reading reading(files, words, keep, shape);
  // The program's own thread has what it needs before anything that only saves time takes
  // memory: the texts kept, the helpers' buffers and stacks, which then leave the copy enough.
  Bytes buffer = TakeBytes(kReadSize);
  if (!buffer) throw std::bad_alloc();
  Bytes reserve = TakeBytes(kCopyReserve);
  Plan(reading, reserve != nullptr);
  const unsigned threads = ThreadsFor(files, TaskCount(reading), shape.threads);
  std::vector<Bytes> buffers;
  std::vector<std::thread> helpers;
  if (threads > 1 && reserve) StartHelpers(reading, threads - 1, buffers, helpers);
  Work(reading, buffer.get());
  for (std::thread& helper : helpers)
    helper.join();
  buffers.clear();
  reserve.reset();
  FinishAlone(reading, buffer.get());
  MergeRanges(reading, buffer.get());
  if (keep != nullptr)
    std::sort(keep->held.begin(), keep->held.end(),
              [](const HeldFile& a, const HeldFile& b) { return a.file < b.file; });
}

}  // namespace

platform::OwnedFile KeptTexts::TakeHeld(std::size_t i) {
  while (next_held_ < held.size() && held[next_held_].file < i)
    ++next_held_;
  if (next_held_ == held.size() || held[next_held_].file != i) return platform::OwnedFile();
  return std::move(held[next_held_++].open);
}

std::int64_t ChooseDelimiter(const FileList& files, KeptTexts* keep, ReadingShape shape) {
  TakenWords words;
  NoteEveryFile(files, words, keep, shape);
  // A window that is all taken moves on, reading the files again.
  while (words.SmallestFree() < 0) {
    words = TakenWords{words.base + kWordWindow, {}};
    NoteEveryFile(files, words, nullptr, shape);
  }
  return words.SmallestFree();
}
