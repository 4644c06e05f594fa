// The fatal report: an operation marked StrictIO whose failure ends the run, and the place
// each such operation has in the report.
#ifndef SHAR_STREAMS_FATAL_REPORT_H_
#define SHAR_STREAMS_FATAL_REPORT_H_

#include "streams/output_stream.h"
#include "streams/sites.h"
#include "streams/streams.h"

// Ends the run if `status` is not 0: standard output is flushed, and where a write that the
// writer thread took for any stream failed before, that failure is the one reported, at the
// place of the write that handed it over; a member file the run has not finished is removed
// (platform::RemoveUnfinished), the report
// "Runtime error NNN at SSSS:OOOO." goes to standard output and, unless standard output is a
// terminal that took it, to the standard error handle; the process ends with `status`. The
// report takes no memory, so that it can tell that memory ran out.
void StrictIO(OutputStream& standard_output, IOStatus status, Site site);
[[noreturn]] void FatalError(OutputStream& standard_output, IOStatus status, Site site);
// Waits until the writer thread has written what `stream` handed it, so that what follows, a
// message above all, comes after it as it would with one thread; a write of it that failed
// ends the run, as the failure of the write that handed it over.
void SettleWrites(OutputStream& standard_output, OutputStream& stream);

#endif  // SHAR_STREAMS_FATAL_REPORT_H_
