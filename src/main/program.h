// The program: its command line, the usage text and the choice of mode.
#ifndef SHAR_MAIN_PROGRAM_H_
#define SHAR_MAIN_PROGRAM_H_

#include <span>
#include <string_view>

#include "run/run_state.h"

// Runs the program on its arguments (without the program's own name; more than 20 are told
// from 21) and answers the exit status: 1 after the usage text, 0 after either mode, or
// kDiskReadError after an archive that a read error cut short.
int RunProgram(RunState& run, std::span<const std::string_view> arguments);

#endif  // SHAR_MAIN_PROGRAM_H_
