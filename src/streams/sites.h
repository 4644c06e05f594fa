// The places of the fatal report: every operation whose failure ends the run.
#ifndef SHAR_STREAMS_SITES_H_
#define SHAR_STREAMS_SITES_H_

#include <span>
#include <string_view>

#include "text/bounded_text.h"

// Every operation whose failure ends the run, one line each: its name, its place in the fatal
// report (program area, then operation: a DOS program's report names the address of the
// failed call, and each of these stands for one such place) and what it is.
#define SHAR_SITES(SITE)                                                                      \
  SITE(kArgumentMemory, 0x0000, 0x0023, "memory for the arguments, on Windows")               \
  SITE(kOutputMemory, 0x0000, 0x0041, "memory for standard output")                           \
  SITE(kUsageLine, 0x0000, 0x0105, "writing the usage text or the version")                   \
  SITE(kFinalFlush, 0x0000, 0x0162, "writing what standard output holds at the end")          \
  SITE(kInputMemory, 0x0000, 0x01A0, "memory for the file being read")                        \
  SITE(kListDirectory, 0x00A4, 0x0052, "listing a directory the arguments search")            \
  SITE(kListMemory, 0x00A4, 0x0091, "memory for the list of files")                           \
  SITE(kReadingMemory, 0x011C, 0x0027, "memory for the first reading of the files")           \
  SITE(kHeaderText, 0x011C, 0x0047, "writing the archive's header")                           \
  SITE(kContentsLine, 0x011C, 0x0083, "writing a line of the archive's contents")             \
  SITE(kCreationLine, 0x011C, 0x00B5, "writing the archive's creation line")                  \
  SITE(kMemberOpen, 0x011C, 0x012E, "opening a file to pack")                                 \
  SITE(kMemberMemory, 0x011C, 0x0140, "memory for packing a file")                            \
  SITE(kMemberCommand, 0x011C, 0x0159, "writing a member's cat line")                         \
  SITE(kMemberEndOfFile, 0x011C, 0x0187, "reading a file to pack, between two lines")         \
  SITE(kBodyLine, 0x011C, 0x01D3, "writing a line of a member")                               \
  SITE(kMemberEnd, 0x011C, 0x0214, "writing a member's closing word")                         \
  SITE(kTrailerLine, 0x011C, 0x0262, "writing the archive's trailer")                         \
  SITE(kArchiveOpen, 0x01E7, 0x003D, "opening an archive")                                    \
  SITE(kArchiveMemory, 0x01E7, 0x0062, "memory for unpacking")                                \
  SITE(kArchiveEndOfFile, 0x01E7, 0x0098, "reading an archive, between two lines")            \
  SITE(kArchiveRead, 0x01E7, 0x00C6, "reading a line of an archive")                          \
  SITE(kArchiveClose, 0x01E7, 0x0117, "closing an archive")                                   \
  SITE(kMemberLookup, 0x01E7, 0x01F0, "looking at the current directory for a member's name") \
  SITE(kMemberOutputMemory, 0x01E7, 0x0205, "memory for writing a member")                    \
  SITE(kMemberCreate, 0x01E7, 0x0221, "creating a member, where the machine refuses it")      \
  SITE(kMemberWrite, 0x01E7, 0x0243, "writing a member")                                      \
  SITE(kMemberFlush, 0x01E7, 0x02B1, "writing a member's last bytes and closing it")

enum class Site {
#define SHAR_SITE_NAME(name, area, operation, what) name,
  SHAR_SITES(SHAR_SITE_NAME)
#undef SHAR_SITE_NAME
};

// A site's place in the fatal report, and what it is.
struct SiteFacts {
  Site site;
  unsigned area;
  unsigned operation;
  std::string_view what;
};
// Every site, in the order of their places.
std::span<const SiteFacts> EverySite();
// "SSSS:OOOO", the fixed location of `site` in the fatal report.
TokenText SiteLocation(Site site);

#endif  // SHAR_STREAMS_SITES_H_
