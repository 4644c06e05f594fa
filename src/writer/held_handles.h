// The files the first reading opens, and the handles it holds open for the copy: as many as
// the descriptors to spare allow, all given back where the table of descriptors is full.
#ifndef SHAR_WRITER_HELD_HANDLES_H_
#define SHAR_WRITER_HELD_HANDLES_H_

#include <cstddef>

#include "platform/platform.h"
#include "writer/reading_state.h"

namespace first_reading {

// Holds `file` open for the copy of file `i`, where a handle is to spare; the file is closed
// otherwise, when its owner ends.
void Hold(Reading& reading, std::size_t i, platform::OwnedFile& file);
// Closes the handles held for the copy, which opens their files again, and holds no more.
void GiveBack(Reading& reading);
// Opens file `i`. Where the table of descriptors is full, the handles held are given back and
// the open is tried once more (a table full for the whole system may stay full).
platform::Status Open(Reading& reading, std::size_t i, platform::OwnedFile& file);

}  // namespace first_reading

#endif  // SHAR_WRITER_HELD_HANDLES_H_
