#include "streams/fatal_report.h"

#include <cstdio>

#include "text/bounded_text.h"
#include "text/messages.h"

namespace {

constexpr SiteFacts kSites[] = {
#define SHAR_SITE_FACTS(name, area, operation, what) {Site::name, area, operation, what},
    SHAR_SITES(SHAR_SITE_FACTS)
#undef SHAR_SITE_FACTS
};

}  // namespace

std::span<const SiteFacts> EverySite() { return kSites; }

TokenText SiteLocation(Site site) {
  const SiteFacts& facts = kSites[static_cast<std::size_t>(site)];
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", facts.area, facts.operation);
  return TokenText(text);
}

void StrictIO(OutputStream& standard_output, IOStatus status, Site site) {
  if (status != 0) FatalError(standard_output, status, site);
}

void FatalError(OutputStream& standard_output, IOStatus status, Site site) {
  standard_output.Flush();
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
