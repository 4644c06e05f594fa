// Extract mode: reads shell archives and recreates their members in the current directory,
// interpreting the few shell commands such archives hold without running a shell.
#ifndef SHAR_READER_ARCHIVE_READER_H_
#define SHAR_READER_ARCHIVE_READER_H_

#include "run/run_state.h"

// Turns the arguments after "-U" into archive names (".SHR" added where a name has no period,
// "*.SHR" when there are none), lists and reports them, and processes each in turn: opens it,
// skips the lines before the first one that starts with "#" or ":", interprets the rest and
// closes it.
void ArchiveReader(RunState& run);

#endif  // SHAR_READER_ARCHIVE_READER_H_
