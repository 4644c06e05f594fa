// shar: packs text files into a shell archive on standard output, or with -u unpacks
// archives into the current directory without running a shell.
#include "main/program.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const bool output_closed = platform::PrepareProcess();
  Shar shar;
  shar.output_closed = output_closed;
  return RunProgram(shar, platform::Arguments(argc, argv));
}
