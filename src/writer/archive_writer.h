// Create mode: writes one shell archive of every listed file to standard output.
#ifndef SHAR_WRITER_ARCHIVE_WRITER_H_
#define SHAR_WRITER_ARCHIVE_WRITER_H_

#include <string>
#include <string_view>

#include "run/run_state.h"

// Builds and reports the file list from the arguments, then writes the header, the contents
// list, one here-document per file and the trailer. A file whose line cannot be read stops
// the archive there, after a "Read error: " message. Every line is checked as it is written,
// and a line that is the archive's word stops the archive the same way. Answers 0, or
// kDiskReadError when the archive stopped so.
IOStatus ArchiveWriter(RunState& run);

// `name` as a shell word: unchanged when it holds only ASCII letters and digits and
// "_.-+,:@%/", otherwise in single quotes.
std::string ShellWord(std::string_view name);

#endif  // SHAR_WRITER_ARCHIVE_WRITER_H_
