// The state one run of the program shares: its arguments, the files it works on, standard
// output and the one input stream. `main` creates it; tests may make their own.
#ifndef SHAR_MAIN_SHAR_H_
#define SHAR_MAIN_SHAR_H_

#include "filelist/file_list.h"
#include "main/arg_table.h"
#include "text/text_lines.h"

struct Shar {
  ArgTable args;
  FileList files;
  OutputText standard_output;
  InputText input;
};

// Runs the program on its command line (without the program's own name) and answers the exit
// status: 1 after the usage text, 0 after either mode.
int RunProgram(Shar& shar, int argc, const char* const* argv);

#endif  // SHAR_MAIN_SHAR_H_
