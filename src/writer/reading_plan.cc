/*
 * Decides how each file will be read before the threads start. Plan first splits the large files
 * into ranges and gives small ones places in one shared buffer, then takes that buffer, and last
 * reserves handles for the files left with neither. ThreadsFor weighs the work against the
 * processors.
 */
#include "writer/reading_plan.h"

#include <algorithm>
#include <new>

#include "platform/platform.h"

namespace first_reading {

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
    // With ranges of 100 bytes, a file of 199 is read whole, and one of 250 gives two: 0 to 100,
    // and 100 to the end.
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
    // Counted after the slots are cleared, so that a failed allocation turns the small files into
    // ones that want a handle.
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
  const unsigned cores = std::max(1u, platform::ProcessorsForThisProcess());
  // Twelve processors and 20 tasks give 8 threads; 3 tasks give 3.
  return static_cast<unsigned>(std::min<std::size_t>({cores, kMostThreads, tasks}));
}

}  // namespace first_reading
