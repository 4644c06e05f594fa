#include "streams/fatal_report.h"

#include <cstdio>

#include "text/bounded_text.h"
#include "text/messages.h"

void StrictIO(OutputStream& standard_output, IOStatus status, Site site) {
  if (status != 0) FatalError(standard_output, status, site);
}

void SettleWrites(OutputStream& standard_output, OutputStream& stream) {
  if (IOStatus status = stream.Drain()) FatalError(standard_output, status, Site::kFinalFlush);
}

void FatalError(OutputStream& standard_output, IOStatus status, Site site) {
  standard_output.Flush(Site::kFinalFlush);
  // A write the writer thread took before failed first, as one thread would have met it.
  if (BlockWriter* writer = standard_output.writer(); writer != nullptr && writer->running()) {
    if (const WriteFailure earlier = writer->Drain(); earlier.status != 0) {
      status = earlier.status;
      site = earlier.site;
    }
  }
  platform::RemoveUnfinished();
  char number[8];
  std::snprintf(number, sizeof number, "%03d", status);
  const LineText report = Join({"Runtime error ", number, " at ", SiteLocation(site).view(), "."});
  // Standard output holds the report as on DOS; when that is a file or a pipe, or cannot
  // take it, the user sees it on the standard error handle too.
  platform::File output = platform::StandardOutput();
  if (platform::WriteAll(output, Join({report.view(), kLineEnd}).view()) != 0 ||
      !platform::IsTerminal(output))
    WriteMessageLine(report.view());
  platform::EndProcess(status);
}
