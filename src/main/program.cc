#include "main/program.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "reader/archive_reader.h"
#include "text/fatal_report.h"
#include "text/text_helpers.h"
#include "writer/archive_writer.h"

namespace {

constexpr std::string_view kUsage[] = {
    "",
    "Usage:  shar [-u] [file1]..[filen] [>output.shr]",
    "",
    "Where file1..filen can be up to 20 MS-DOS path\\filenames",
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

// Writes `rows` to standard output, flushes it and answers `status`.
int Answer(OutputStream& out, std::span<const std::string_view> rows, int status) {
  for (std::string_view row : rows)
    StrictIO(out, out.WriteLine(row), Site::kUsageLine);
  StrictIO(out, out.Flush(), Site::kFinalFlush);
  return status;
}

}  // namespace

int RunProgram(Shar& shar, const std::vector<std::string>& arguments) {
  OutputStream& out = shar.standard_output;
  out.Attach(platform::StandardOutput());
  // It stands on the null device now, so that no file takes its place; nothing written there
  // may be lost without a word.
  if (shar.output_closed) out.RefuseWrites(platform::kInvalidHandle);
  const int argc = static_cast<int>(std::min<std::size_t>(arguments.size(), kMaxArguments + 1));
  if (argc == 0 || argc > kMaxArguments) return Answer(out, kUsage, 1);
  // What a user of any Linux tool asks first, alone and exactly as typed, is answered; in any
  // other place, or cased otherwise, it is a pattern like any other.
  if (argc == 1 && arguments[0] == "--help") return Answer(out, kUsage, 0);
  if (argc == 1 && arguments[0] == "--version") {
    const LineText version = Join({"shar ", kVersion});
    const std::string_view rows[] = {version.view()};
    return Answer(out, rows, 0);
  }
  shar.args = ArgTable{};
  shar.args.count = argc;
  for (int i = 0; i < argc; ++i)
    shar.args.entries[i] = UpperText(BoundedText<79>(arguments[i]));
  if (shar.args.entries[0] == "-U")
    ArchiveReader(shar);
  else
    ArchiveWriter(shar);
  StrictIO(out, out.Flush(), Site::kFinalFlush);
  return 0;
}
