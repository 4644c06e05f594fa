/*
 * Gathers, on one thread, the words that each range held back, since whether a range's first line
 * is a line depends on the range before it.
 */
#include "writer/range_merge.h"

#include "writer/reading_tasks.h"

namespace first_reading {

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
    // The start of a file begins a line, as if a line end stood before it.
    LastByte before = LastByte::kBreak;
    for (std::size_t k = r; k < end; ++k) {
      const Range& range = ranges[k];
      if (range.first_word >= 0 && before == LastByte::kBreak) reading.words.Note(range.first_word);
      for (std::int64_t number : range.words)
        reading.words.Note(number);
      if (range.ctrl_z) break;
      // A range of NUL bytes alone changes nothing: a line end before it still counts for the
      // range after.
      if (range.last != LastByte::kUnknown) before = range.last;
    }
  }
}

}  // namespace first_reading
