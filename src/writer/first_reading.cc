#include "writer/first_reading.h"

#include <algorithm>
#include <new>
#include <vector>

#include "streams/threads.h"
#include "writer/range_merge.h"
#include "writer/reading_plan.h"
#include "writer/reading_state.h"
#include "writer/reading_tasks.h"

namespace {

using namespace first_reading;

// Starts up to `count` helpers, each with a buffer of its own, as far as memory and the
// system allow: fewer threads do the same work.
void StartHelpers(Reading& reading, unsigned count, std::vector<Bytes>& buffers,
                  std::vector<OwnThread>& helpers) {
  try {
    buffers.reserve(count);
    helpers.reserve(count);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (unsigned k = 0; k < count; ++k) {
    Bytes buffer = TakeBytes(kReadSize);
    if (!buffer) return;
    char* room = buffer.get();
    helpers.emplace_back();
    if (!helpers.back().Start([&reading, room] { Work(reading, room); })) {
      helpers.pop_back();
      return;
    }
    buffers.push_back(std::move(buffer));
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
  std::vector<OwnThread> helpers;
  if (threads > 1 && reserve) StartHelpers(reading, threads - 1, buffers, helpers);
  Work(reading, buffer.get());
  helpers.clear();  // each joined as it goes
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
