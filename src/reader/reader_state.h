// The state of the archive being read, and the two services every step of extract mode uses:
// reading the next archive line and reporting an error of the archive.
#ifndef SHAR_READER_READER_STATE_H_
#define SHAR_READER_READER_STATE_H_

#include <cstdint>
#include <string_view>

#include "reader/working_directory.h"
#include "run/run_state.h"
#include "streams/input_stream.h"
#include "streams/output_stream.h"
#include "text/bounded_text.h"

// Whether `line` starts with "#" or ":": the first such line of an archive starts its
// commands, and every later one is a comment.
bool StartsWithMark(std::string_view line);

struct Reader {
  // Members are written by the run's writer thread where there is one.
  explicit Reader(RunState& run) : out(run.standard_output), input(run.input) {
    member_output.UseWriter(&run.writer);
  }

  // Sets `line` to the next archive line, or to empty with `at_end` set at the end.
  void ReadArchiveLine();
  // Writes "shar: <message> Line: <n>" and closes the member being written.
  void ReportError(std::string_view message);
  // Reports the error, which ends the archive.
  void ReportArchiveError(std::string_view message);
  // Flushes and closes the member file if one is open; once it is closed, it is finished.
  void CloseMemberOutput();

  OutputStream& out;
  InputStream& input;
  LineText line;
  std::int64_t line_number = 0;  // lines read from this archive, counted without wrapping
  bool at_end = false;
  OutputStream member_output;
  WorkingDirectory directory;
};

#endif  // SHAR_READER_READER_STATE_H_
