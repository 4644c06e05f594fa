#include "writer/first_reading.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "text/kernels.h"
#include "text/streams.h"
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
  bool failed = false;    // it could not be read through
};

// What the threads share: the work, taken in turn, and the words found.
struct Reading {
  Reading(const FileList& files, TakenWords& words, KeptTexts* keep, ReadingShape shape)
      : files(files), words(words), keep(keep), shape(shape), ranged(files.entries.size(), false) {}

  const FileList& files;
  TakenWords& words;
  KeptTexts* keep;
  const ReadingShape shape;
  std::vector<Range> ranges;  // in list order, each file's in order
  std::vector<bool> ranged;   // for each file: it is read in ranges
  std::atomic<std::size_t> next{0};
  std::atomic<std::ptrdiff_t> spare_handles{0};  // how many more files may be held open
  std::mutex words_lock;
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
  slot.size = static_cast<std::uint32_t>(text.size());
  slot.text_after_ctrl_z = ctrl_z != std::string_view::npos && ctrl_z + 1 < bytes.size();
  slot.kept = true;
}

// Reads file `i` from its start to its end or its first Ctrl-Z, keeping it if `keep`: its
// text where one read gives it whole and its room allows, else the file itself, held open for
// its copy while handles are to spare. A file that cannot be read through is closed: its copy
// opens it again and meets the fault there.
void ReadWhole(Reading& reading, std::size_t i, char* buffer, bool keep) {
  platform::File file;
  const FileList& files = reading.files;
  if (platform::OpenForReading(EntryHostPath(files, files.entries[i]), file) != 0) return;
  WordScanner scanner(true);
  bool failed = false;
  for (bool first = true;; first = false) {
    std::size_t got = 0;
    if (platform::Read(file, buffer, kReadSize, got) != 0) {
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
  KeptText* slot = keep ? &reading.keep->files[i] : nullptr;
  if (slot != nullptr && !slot->kept && !failed && reading.spare_handles.fetch_sub(1) > 0)
    slot->open = file;
  else
    platform::Close(file);
}

void TakeFound(Range& range, WordScanner& scanner) {
  range.overflow = range.overflow || range.words.size() + scanner.found.size() > kRangeWords;
  if (!range.overflow)
    range.words.insert(range.words.end(), scanner.found.begin(), scanner.found.end());
  scanner.found.clear();
}

void ReadRange(Reading& reading, Range& range, char* buffer) {
  platform::File file;
  const FileList& files = reading.files;
  if (platform::OpenForReading(EntryHostPath(files, files.entries[range.file]), file) != 0) {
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
    if (platform::ReadAt(file, at, buffer, want, got) != 0) {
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
    if (platform::ReadAt(file, at, buffer, kPastEnd, got) != 0) {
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
  platform::Close(file);
}

// Takes work in turn until none is left: the ranges first, then the whole files.
void Work(Reading& reading) {
  std::unique_ptr<char[]> buffer(new char[kReadSize]);
  const std::size_t ranges = reading.ranges.size();
  const std::size_t tasks = ranges + reading.files.entries.size();
  for (std::size_t t; (t = reading.next.fetch_add(1)) < tasks;) {
    if (t < ranges)
      ReadRange(reading, reading.ranges[t], buffer.get());
    else if (!reading.ranged[t - ranges])
      ReadWhole(reading, t - ranges, buffer.get(), reading.keep != nullptr);
  }
}

// Notes the words of each ranged file in the order of its ranges, up to its first Ctrl-Z; a
// range's first line counts where the range before ended a line. A file whose ranges found
// too many words is read again whole.
void MergeRanges(Reading& reading) {
  std::unique_ptr<char[]> buffer;
  for (std::size_t r = 0; r < reading.ranges.size();) {
    const std::size_t file = reading.ranges[r].file;
    LastByte before = LastByte::kBreak;
    bool stopped = false, again = false;
    for (; r < reading.ranges.size() && reading.ranges[r].file == file; ++r) {
      const Range& range = reading.ranges[r];
      if (stopped) continue;
      if (range.overflow) {
        again = stopped = true;
        continue;
      }
      if (range.first_word >= 0 && before == LastByte::kBreak) reading.words.Note(range.first_word);
      for (std::int64_t number : range.words)
        reading.words.Note(number);
      stopped = range.failed || range.ctrl_z;
      if (range.last != LastByte::kUnknown) before = range.last;
    }
    if (again) {
      if (!buffer) buffer.reset(new char[kReadSize]);
      ReadWhole(reading, file, buffer.get(), false);
    }
  }
}

// Plans the ranges of the large files and the room for the small ones' texts.
void Plan(Reading& reading) {
  const std::vector<FileEntry>& entries = reading.files.entries;
  const std::uint64_t range = std::max<std::uint64_t>(1, reading.shape.range_size);
  std::size_t room = 0;
  if (reading.keep != nullptr) reading.keep->files.assign(entries.size(), KeptText{});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint64_t size = entries[i].size;
    if (size / range >= 2) {
      reading.ranged[i] = true;
      const std::uint64_t count = size / range;
      for (std::uint64_t k = 0; k < count; ++k)
        reading.ranges.push_back(
            Range{i, k * range, k + 1 == count ? kToTheEnd : (k + 1) * range, {}});
    } else if (reading.keep != nullptr && size < kReadSize && room + size <= kKeepBudget) {
      reading.keep->files[i] = KeptText{room, static_cast<std::uint32_t>(size), false, false, {}};
      room += size;
    }
  }
  if (reading.keep != nullptr) {
    reading.keep->texts.reset(new char[room]);
    // Handles for the files that are not kept, to hold them open until they are copied.
    std::size_t unkept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
      unkept += !reading.ranged[i] && reading.keep->files[i].size == 0;
    reading.spare_handles = static_cast<std::ptrdiff_t>(platform::ReserveHandles(unkept));
  }
}

unsigned ThreadsFor(const FileList& files, std::size_t tasks, unsigned wanted) {
  if (wanted != 0) return wanted;
  std::uint64_t bytes = 0;
  for (const FileEntry& entry : files.entries)
    bytes += entry.size;
  if (bytes < kThreadedBytes && files.entries.size() < kThreadedFiles) return 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({cores, kMostThreads, tasks}));
}

// Notes in `words` what every file's lines take, keeping texts in `keep` unless it is null.
void NoteEveryFile(const FileList& files, TakenWords& words, KeptTexts* keep, ReadingShape shape) {
  Reading reading(files, words, keep, shape);
  Plan(reading);
  const unsigned threads =
      ThreadsFor(files, reading.ranges.size() + files.entries.size(), shape.threads);
  std::vector<std::thread> helpers;
  try {
    for (unsigned k = 1; k < threads; ++k)
      helpers.emplace_back(Work, std::ref(reading));
  } catch (const std::system_error&) {
    // Fewer threads do the same work.
  }
  Work(reading);
  for (std::thread& helper : helpers)
    helper.join();
  MergeRanges(reading);
}

}  // namespace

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
