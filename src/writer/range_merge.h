// The words that the ranges of large files found, taken in their order.
#ifndef SHAR_WRITER_RANGE_MERGE_H_
#define SHAR_WRITER_RANGE_MERGE_H_

#include "writer/reading_state.h"

namespace first_reading {

// Notes the words of each ranged file in the order of its ranges, up to its first Ctrl-Z; a
// range's first line counts where the range before ended a line. A file whose ranges found
// too many words, or one of which was not read through, is read again whole. After the join.
void MergeRanges(Reading& reading, char* buffer);

}  // namespace first_reading

#endif  // SHAR_WRITER_RANGE_MERGE_H_
