#include "streams/fatal_report.h"

#include <cstdio>
#include <iterator>

#include "text/bounded_text.h"
#include "text/messages.h"

namespace {

// Where each StrictIO operation stands in the fatal report: program area, then operation. A
// DOS program's report names the address of the failed call; these stand for those places,
// one for each operation, so that a report tells which one failed.
struct SiteCode {
  unsigned area;
  unsigned operation;
};

constexpr SiteCode kSiteCodes[] = {
    {0x0000, 0x0105},  // kUsageLine
    {0x0000, 0x0162},  // kFinalFlush
    {0x00A4, 0x0091},  // kListMemory
    {0x011C, 0x0047},  // kHeaderText
    {0x011C, 0x0083},  // kContentsLine
    {0x011C, 0x00B5},  // kCreationLine
    {0x011C, 0x012E},  // kMemberOpen
    {0x011C, 0x0159},  // kMemberCommand
    {0x011C, 0x0187},  // kMemberEndOfFile
    {0x011C, 0x01D3},  // kBodyLine
    {0x011C, 0x0214},  // kMemberEnd
    {0x011C, 0x0262},  // kTrailerLine
    {0x01E7, 0x003D},  // kArchiveOpen
    {0x01E7, 0x0098},  // kArchiveEndOfFile
    {0x01E7, 0x00C6},  // kArchiveRead
    {0x01E7, 0x0117},  // kArchiveClose
    {0x01E7, 0x0243},  // kMemberWrite
    {0x01E7, 0x02B1},  // kMemberFlush
    {0x0000, 0x0023},  // kArgumentMemory
    {0x0000, 0x0041},  // kOutputMemory
    {0x0000, 0x01A0},  // kInputMemory
    {0x00A4, 0x0052},  // kListDirectory
    {0x011C, 0x0027},  // kReadingMemory
    {0x011C, 0x0140},  // kMemberMemory
    {0x01E7, 0x0062},  // kArchiveMemory
    {0x01E7, 0x0205},  // kMemberOutputMemory
    {0x01E7, 0x01F0},  // kMemberLookup
};
static_assert(std::size(kSiteCodes) == static_cast<std::size_t>(Site::kMemberLookup) + 1,
              "every site has its code");

}  // namespace

TokenText SiteLocation(Site site) {
  const SiteCode& code = kSiteCodes[static_cast<std::size_t>(site)];
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", code.area, code.operation);
  return TokenText(text);
}

void StrictIO(OutputStream& standard_output, IOStatus status, Site site) {
  if (status != 0) FatalError(standard_output, status, site);
}

void FatalError(OutputStream& standard_output, IOStatus status, Site site) {
  standard_output.Flush();
  char number[8];
  std::snprintf(number, sizeof number, "%03d", status);
  LineText report =
      Join({"Runtime error ", number, " at ", SiteLocation(site).view(), ".", kLineEnd});
  // Standard output holds the report as on DOS; when that is a file or a pipe, or cannot
  // take it, the user sees it on the standard error handle too.
  platform::File output = platform::StandardOutput();
  if (platform::WriteAll(output, report.view()) != 0 || !platform::IsTerminal(output))
    WriteMessage(report.view());
  platform::EndProcess(status);
}
