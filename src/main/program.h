// The program: its command line, the usage text and the choice of mode.
#ifndef SHAR_MAIN_PROGRAM_H_
#define SHAR_MAIN_PROGRAM_H_

#include <string>
#include <vector>

#include "run/run_state.h"

// Runs the program on its arguments (without the program's own name) and answers the exit
// status: 1 after the usage text, 0 after either mode, or kDiskReadError after an archive that
// a read error cut short.
int RunProgram(RunState& run, const std::vector<std::string>& arguments);

#endif  // SHAR_MAIN_PROGRAM_H_
