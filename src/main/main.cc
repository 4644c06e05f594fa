// shar: packs text files into a shell archive on standard output, or with -u unpacks
// archives into the current directory without running a shell.
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "filelist/arg_table.h"
#include "main/program.h"
#include "platform/platform.h"
#include "streams/fatal_report.h"

int main(int argc, char** argv) {
  const bool output_closed = platform::PrepareProcess();
  RunState run;
  run.output_closed = output_closed;
  // One more than the program takes, so that too many can be told; nothing is allocated, so
  // that the run can tell that memory is short even before it could throw.
  std::array<std::string_view, kMaxArguments + 1> first;
  std::size_t count = 0;
  StrictIO(run.standard_output, platform::Arguments(argc, argv, first, count),
           Site::kArgumentMemory);
  return RunProgram(run, std::span(first).first(std::min(count, first.size())));
}
