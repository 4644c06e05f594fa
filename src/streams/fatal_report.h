// The fatal report: an operation marked StrictIO whose failure ends the run, and the place
// each such operation has in the report.
#ifndef SHAR_STREAMS_FATAL_REPORT_H_
#define SHAR_STREAMS_FATAL_REPORT_H_

#include "streams/output_stream.h"
#include "streams/streams.h"
#include "text/bounded_text.h"

// Every operation whose failure ends the run; each has its own place in the fatal report.
enum class Site {
  kUsageLine,
  kFinalFlush,
  kListMemory,
  kHeaderText,
  kContentsLine,
  kCreationLine,
  kMemberOpen,
  kMemberCommand,
  kMemberEndOfFile,
  kBodyLine,
  kMemberEnd,
  kTrailerLine,
  kArchiveOpen,
  kArchiveEndOfFile,
  kArchiveRead,
  kArchiveClose,
  kMemberWrite,
  kMemberFlush,
  // Where memory or the system's handles can run short.
  kArgumentMemory,
  kOutputMemory,
  kInputMemory,
  kListDirectory,
  kReadingMemory,
  kMemberMemory,
  kArchiveMemory,
  kMemberOutputMemory,
  kMemberLookup,
};

// "SSSS:OOOO", the fixed location of `site` in the fatal report.
TokenText SiteLocation(Site site);

// Ends the run if `status` is not 0: standard output is flushed, the report
// "Runtime error NNN at SSSS:OOOO." goes to standard output and, unless standard output is a
// terminal that took it, to the standard error handle; the process ends with `status`. The
// report takes no memory, so that it can tell that memory ran out.
void StrictIO(OutputStream& standard_output, IOStatus status, Site site);
[[noreturn]] void FatalError(OutputStream& standard_output, IOStatus status, Site site);

#endif  // SHAR_STREAMS_FATAL_REPORT_H_
