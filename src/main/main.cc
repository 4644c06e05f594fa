// shar: packs text files into a shell archive on standard output, or with -u unpacks
// archives into the current directory without running a shell.
#include "main/program.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::PrepareProcess();
  Shar shar;
  return RunProgram(shar, platform::Arguments(argc, argv));
}
