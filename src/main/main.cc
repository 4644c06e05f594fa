// shar: packs text files into a shell archive on standard output, or with -u unpacks
// archives into the current directory without running a shell.
#include <new>
#include <string>
#include <vector>

#include "main/program.h"
#include "platform/platform.h"
#include "streams/fatal_report.h"

int main(int argc, char** argv) {
  const bool output_closed = platform::PrepareProcess();
  RunState run;
  run.output_closed = output_closed;
  std::vector<std::string> arguments;
  try {
    arguments = platform::Arguments(argc, argv);
  } catch (const std::bad_alloc&) {
    FatalError(run.standard_output, kOutOfMemory, Site::kArgumentMemory);
  }
  return RunProgram(run, arguments);
}
