/*
 * Reads files and ranges and collects the words in them. Threads in Work draw task numbers from
 * one shared counter, and Do turns a number into a range or a whole file. Words of a whole file go
 * straight to the shared set under its lock, while those of a range stay in the range until
 * MergeRanges puts them in order. What could not be done is marked, and FinishAlone takes it up
 * once the threads have joined.
 */
#include "writer/reading_tasks.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "lines/line_rules.h"
#include "platform/platform.h"
#include "writer/held_handles.h"

namespace first_reading {
namespace {

// Empties `found` after noting it, so that the scanner's next block adds to a fresh list. The lock
// is not taken when there is nothing to note.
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
  // Until here `slot.size` is the room the plan gave; below it becomes the length of the text. A
  // file that has grown past its room is not kept, and a slot without room takes only an empty
  // text.
  if (text.size() > slot.size) return;
  if (!text.empty()) std::memcpy(reading.keep->texts.get() + slot.at, text.data(), text.size());
  slot.size = static_cast<std::uint32_t>(text.size()) & 0x3FFFFFFFu;
  // "ab" and a Ctrl-Z give false; one more byte after the Ctrl-Z gives true.
  slot.text_after_ctrl_z = ctrl_z != std::string_view::npos && ctrl_z + 1 < bytes.size();
  slot.kept = 1;
}

void TakeFound(Range& range, WordScanner& scanner) {
  // With 60 words held, 4 more fit and 5 set the flag. Once set it stays, and no later words are
  // added.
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
    // A short read marks the end of the file, even where the range was planned to go on.
    file_end = got < want;
    going = going && !file_end;
  }
  // Taken before the reads past the end: the next range needs the byte just before its own start,
  // and a Ctrl-Z further on belongs to a later range.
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
  // Read last, as the range's first line may end only past the range or at the end of the file.
  range.first_word = scanner.first_word;
}

}  // namespace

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
    // The buffer holds the whole file only when the first read is also a short one.
    if (first && last && keep) Keep(reading, i, bytes);
    if (!scanner.Add(bytes) || last) {
      scanner.Finish();
      NoteFound(reading, scanner.found);
      break;
    }
    // Words noted before a later read fails are noted again on the second try, which only sets the
    // same marks.
    NoteFound(reading, scanner.found);
  }
  if (failed) return Outcome::kFailed;
  if (keep && !reading.keep->files[i].kept) Hold(reading, i, file);
  return Outcome::kDone;
}

std::size_t TaskCount(const Reading& reading) {
  return reading.ranges.size() + reading.files.entries.size();
}

namespace {

// Does task `t`: a range, or a whole file that is not read in ranges.
Outcome Do(Reading& reading, std::size_t t, char* buffer) {
  const std::size_t ranges = reading.ranges.size();
  if (t < ranges) {
    ReadRange(reading, reading.ranges[t], buffer);
    return Outcome::kDone;
  }
  // A file read in ranges keeps its task number, so that t - ranges is its index. With 3 ranges,
  // task 4 is file 1.
  if (reading.ranged[t - ranges]) return Outcome::kDone;
  return ReadWhole(reading, t - ranges, buffer, reading.keep != nullptr);
}

}  // namespace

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
      reading.again.Set(t - ranges);
    // The task is marked first; the numbers this thread would have drawn go to the others or to
    // FinishAlone.
    if (memory) return;
  }
}

void FinishAlone(Reading& reading, char* buffer) {
  // Done before any file is opened again, so that the retries find free descriptors.
  if (reading.short_of_handles) GiveBack(reading);
  const std::size_t ranges = reading.ranges.size();
  for (std::size_t t; (t = reading.next.fetch_add(1)) < TaskCount(reading);)
    if (Do(reading, t, buffer) != Outcome::kDone && t >= ranges) reading.again.Set(t - ranges);
  for (std::size_t i = 0; i < reading.files.entries.size(); ++i)
    if (reading.again[i]) ReadWhole(reading, i, buffer, reading.keep != nullptr);
}

}  // namespace first_reading
