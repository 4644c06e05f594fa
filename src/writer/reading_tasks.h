// The first reading's tasks, and how its threads take them: whole files and ranges of large
// ones, each read by one thread, which notes the words it found and keeps what it may.
#ifndef SHAR_WRITER_READING_TASKS_H_
#define SHAR_WRITER_READING_TASKS_H_

#include <cstddef>

#include "writer/reading_state.h"

namespace first_reading {

// Reads file `i` from its start to its end or its first Ctrl-Z, keeping it if `keep`: its
// text where one read gives it whole and its room allows, else the file itself, held open for
// its copy while handles are to spare. A file that cannot be opened is passed over, and one
// that cannot be read through is answered kFailed: its copy opens it again and meets the
// fault there.
Outcome ReadWhole(Reading& reading, std::size_t i, char* buffer, bool keep);
// How many tasks there are: the ranges first, then each file.
std::size_t TaskCount(const Reading& reading);
// Takes tasks in turn until none is left. A task that a handle or memory was lacking for, or a
// whole file whose read failed, is left for after the join; a thread that memory failed takes
// no more. `buffer` holds kReadSize bytes.
void Work(Reading& reading, char* buffer);
// After the join, on the program's own thread alone: the tasks that no thread took, and the
// files left for now, with no handle of the reading held where handles ran short. A file that
// still cannot be opened or read through is passed over: its copy meets the same fault.
void FinishAlone(Reading& reading, char* buffer);

}  // namespace first_reading

#endif  // SHAR_WRITER_READING_TASKS_H_
