// One member of an archive: its command line taken apart, and its body copied to a new file.
#ifndef SHAR_READER_MEMBER_H_
#define SHAR_READER_MEMBER_H_

#include "reader/archive_reader.h"
#include "text/bounded_text.h"

struct Member {
  explicit Member(Reader& r) : reader(r) {}

  // The prefix of every body line, from a "sed" command with "s/^" + prefix + "//".
  void ParseLeadChars();
  // The word after "<<", in single quotes or after a backslash.
  void ParseDelimiter();
  // The word after the first ">", without quotes, upper-cased and made a plain DOS name in
  // the current directory; every change is announced with a warning.
  void ParseMemberName();
  // Whether a file of that name can be opened for reading and writing.
  bool FileExists();
  // Reads body lines up to the delimiter, removing the prefix and writing them if `write`.
  void CopyMemberBody();

  Reader& reader;
  BoundedText<5> lead_chars;
  BoundedText<20> delimiter;
  BoundedText<79> name;
  bool write = false;
};

#endif  // SHAR_READER_MEMBER_H_
