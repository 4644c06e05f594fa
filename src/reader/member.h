// One member of an archive: its command line taken apart, and its body copied to a new file.
#ifndef SHAR_READER_MEMBER_H_
#define SHAR_READER_MEMBER_H_

#include <string_view>

#include "reader/reader_state.h"
#include "text/bounded_text.h"

// Handles a "cat" or "sed" command line, the reader's current line: parses it, creates the
// member, copies its body. Returns with the reader on the line after the body, or at the end.
void ExtractMember(Reader& reader);

// How a member's body ended.
enum class BodyEnd {
  kDelimiter,         // at the line that is the delimiter
  kArchiveEnd,        // the archive ended first
  kMissingLeadChars,  // at a line without the prefix, which the reader's line holds
};

struct Member {
  explicit Member(Reader& r) : reader(r) {}

  // The prefix of every body line, from a "sed" command with "s/^" + prefix + "//".
  void ParseLeadChars();
  // The word after "<<", in single quotes or after a backslash, taken whole.
  void ParseDelimiter();
  // The word after the first ">", without quotes, upper-cased and made a plain DOS name in
  // the current directory; every change is announced with a warning.
  void ParseMemberName();
  // Whether a file of that name could be opened for reading and writing.
  bool FileExists();
  // Creates the member file, marked unfinished until it is closed, unless `control`: its name
  // holds a control character. A name refused, by that or by the create, costs the member
  // ("Create error"), and `write` is cleared; a create that the machine refuses, or a look at
  // the directory that fails, ends the run.
  void Create(bool control);
  // Reads body lines up to the delimiter, removing the prefix and writing them if `write`,
  // each with the line end it had: a bare line feed, or else a carriage return and a line
  // feed. A cut line and an archive that ends inside the body are announced.
  BodyEnd CopyMemberBody();
  // Writes `bytes` to the member if it is written.
  void WriteRun(std::string_view bytes);

  Reader& reader;
  BoundedText<kLongestLead> lead_chars;
  LineText delimiter;
  NameText name;
  bool write = false;
};

#endif  // SHAR_READER_MEMBER_H_
