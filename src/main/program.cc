#include "main/program.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "lines/kernels.h"
#include "reader/archive_reader.h"
#include "streams/fatal_report.h"
#include "text/text_helpers.h"
#include "writer/archive_writer.h"

namespace {

// The usage text, but for its row that says how many arguments are taken.
constexpr std::string_view kUsageBefore[] = {
    "",
    "Usage:  shar [-u] [file1]..[filen] [>output.shr]",
    "",
};
constexpr std::string_view kUsageAfter[] = {
    "(wildcards permitted).",
    "Output is to StdOut (e.g., redirectable).",
    "",
    "-u     Unshar (extract) members from shar file(s).",
    "       Yes, the -u MUST be the first command line parameter!",
    "       shar filenames can be full DOS paths,",
    "       with a default file type of \".SHR\" (added if required).",
    "       Extracted file will NOT be written if a file of that name",
    "       exists on the current drive:\\directory.",
    "",
    "Courtesy of A. N. Archivist, The Plain Text Workshop",
};

// The version of the program, from the project's build.
constexpr std::string_view kVersion = SHAR_VERSION;

void WriteRows(OutputStream& out, std::span<const std::string_view> rows) {
  for (std::string_view row : rows)
    StrictIO(out, out.WriteLine(row, Site::kUsageLine), Site::kUsageLine);
}

// Writes the usage text to standard output, flushes it and answers `status`.
int Usage(OutputStream& out, int status) {
  WriteRows(out, kUsageBefore);
  const LineText count = Join({"Where file1..filen can be up to ", NumberText(kMaxArguments).view(),
                               " MS-DOS path\\filenames"});
  StrictIO(out, out.WriteLine(count.view(), Site::kUsageLine), Site::kUsageLine);
  WriteRows(out, kUsageAfter);
  StrictIO(out, out.Flush(Site::kFinalFlush), Site::kFinalFlush);
  return status;
}

// A kernel set that SHAR_KERNELS names and that does not run here is told once, as a mode
// starts; the name is cut so that the line keeps its end.
void WarnOfKernels() {
  const KernelChoice& choice = StartKernels();
  if (!choice.refused) return;
  constexpr std::string_view kWhat = "Kernel set not run here: ";
  constexpr std::string_view kUsing = ", using ";
  const std::string_view set = KernelSetName(choice.set);
  const std::size_t room =
      kLongestLine - Join({kWarning, kWhat, "[]", kUsing, set, kLineEnd}).size();
  WriteMessageLine(
      Join({kWarning, kWhat, Bracketed(choice.name.substr(0, room)).view(), kUsing, set}).view());
}

}  // namespace

int RunProgram(RunState& run, std::span<const std::string_view> arguments) {
  OutputStream& out = run.standard_output;
  const platform::File standard_output = platform::StandardOutput();
  StrictIO(out, out.Attach(standard_output, platform::Position(standard_output)),
           Site::kOutputMemory);
  out.UseWriter(&run.writer);
  // It stands on the null device now, so that no file takes its place; nothing written there
  // may be lost without a word.
  if (run.output_closed) out.RefuseWrites(platform::kInvalidHandle);
  const int argc = static_cast<int>(std::min<std::size_t>(arguments.size(), kMaxArguments + 1));
  if (argc == 0 || argc > kMaxArguments) return Usage(out, 1);
  // What a user of any Linux tool asks first, alone and exactly as typed, is answered; in any
  // other place, or cased otherwise, it is a pattern like any other.
  if (argc == 1 && arguments[0] == "--help") return Usage(out, 0);
  if (argc == 1 && arguments[0] == "--version") {
    StrictIO(out, out.WriteLine(Join({"shar ", kVersion}).view(), Site::kUsageLine),
             Site::kUsageLine);
    StrictIO(out, out.Flush(Site::kFinalFlush), Site::kFinalFlush);
    return 0;
  }
  run.args = ArgTable{};
  run.args.count = argc;
  for (int i = 0; i < argc; ++i)
    run.args.entries[i] = UpperText(NameText(arguments[i]));
  StrictIO(out, run.input.Reserve(), Site::kInputMemory);
  WarnOfKernels();
  IOStatus status = 0;
  if (run.args.entries[0] == "-U")
    ArchiveReader(run);
  else
    status = ArchiveWriter(run);
  StrictIO(out, out.Flush(Site::kFinalFlush), Site::kFinalFlush);
  return status;
}
