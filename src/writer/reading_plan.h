// The plan of the first reading, made before its threads start: which files are read in
// ranges, the room for the texts kept, the handles to hold, and how many threads help.
#ifndef SHAR_WRITER_READING_PLAN_H_
#define SHAR_WRITER_READING_PLAN_H_

#include <cstddef>

#include "filelist/file_list.h"
#include "writer/reading_state.h"

namespace first_reading {

// Plans the ranges of the large files, the room for the small ones' texts (none unless
// `memory_to_spare`, nor where memory is short for it: the copy reads them again) and the
// handles to hold the others open.
void Plan(Reading& reading, bool memory_to_spare);
// How many threads share `tasks` out: `wanted` where it is not 0, else as many as help, one
// where the work is small, and no more than the processors this process may run on.
unsigned ThreadsFor(const FileList& files, std::size_t tasks, unsigned wanted);

}  // namespace first_reading

#endif  // SHAR_WRITER_READING_PLAN_H_
