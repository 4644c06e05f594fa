// The commands of an archive, told apart by where their first word stands in one keyword text.
#ifndef SHAR_READER_COMMAND_INTERPRETER_H_
#define SHAR_READER_COMMAND_INTERPRETER_H_

#include "reader/reader_state.h"

// Runs the archive's commands until `reader.at_end` is set: shows the texts of "echo" lines,
// reports unknown commands, extracts the members of "cat" and "sed" lines, stops at "exit".
void CommandInterpreter(Reader& reader);

#endif  // SHAR_READER_COMMAND_INTERPRETER_H_
