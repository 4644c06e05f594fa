#include "reader/reader_state.h"

#include "streams/fatal_report.h"
#include "text/text_helpers.h"

bool StartsWithMark(std::string_view line) {
  return !line.empty() && (line[0] == '#' || line[0] == ':');
}

void Reader::ReadArchiveLine() {
  line.clear();
  if (!at_end) StrictIO(out, input.EndOfFile(at_end), Site::kArchiveEndOfFile);
  if (!at_end) {
    LineFacts facts;
    StrictIO(out, input.ReadLine(line, facts), Site::kArchiveRead);
    ++line_number;
  }
}

void Reader::ReportError(std::string_view message) {
  WriteMessageLine(Join({"shar: ", message, " Line: ", NumberText(line_number).view()}).view());
  CloseMemberOutput();
}

void Reader::ReportArchiveError(std::string_view message) {
  ReportError(message);
  at_end = true;
}

void Reader::CloseMemberOutput() {
  if (!member_output.is_open()) return;
  // The flush writes body lines, so it fails the run as a body write does; and a close that
  // fails may have lost them, as a file system that tells a write error only then does.
  StrictIO(out, member_output.Flush(Site::kMemberFlush), Site::kMemberFlush);
  IOStatus closed = 0;
  {
    platform::HeldSignals held;
    closed = member_output.Close();
    if (closed == 0) platform::MarkFinished();
  }
  StrictIO(out, closed, Site::kMemberFlush);
}
