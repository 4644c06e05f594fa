// Create mode: writes one shell archive of every listed file to standard output.
#ifndef SHAR_WRITER_ARCHIVE_WRITER_H_
#define SHAR_WRITER_ARCHIVE_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

#include "main/shar.h"

// Builds and reports the file list from the arguments, then writes the header, the contents
// list, one here-document per file and the trailer. A file whose line cannot be read stops
// the archive there, after a "Read error: " message.
void ArchiveWriter(Shar& shar);

// What the first reading of a listed file found out; all false for a file that could not be
// opened or read through.
struct MemberSurvey {
  bool plain = false;               // its lines, each with its line end, are its bytes
  bool ends_with_line_end = false;  // its last bytes are a carriage return and a line feed
  bool may_hold_word = false;       // a line or piece may be a delimiter word
  platform::FileStamp stamp;        // the file as it was read
};

// Reads every listed file once, in blocks, to learn what the archive needs to know of it.
std::vector<MemberSurvey> SurveyMembers(const FileList& files, InputText& input);

// The word that ends every here-document of the archive: the first of SHAR_EOF, SHAR_EOF_1,
// SHAR_EOF_2, ... that no line of a listed file equals, nor any piece of such a line between
// line feeds, so that no file can end its here-document early when a shell runs the archive.
// Only files whose survey found they may hold one are read again, line by line.
BoundedText<20> ChooseDelimiter(const FileList& files, const std::vector<MemberSurvey>& surveys,
                                InputText& input);

// `name` as a shell word: unchanged when it holds only letters, digits, bytes above 127 and
// "_.-+,:@%/", otherwise in single quotes.
std::string ShellWord(std::string_view name);

#endif  // SHAR_WRITER_ARCHIVE_WRITER_H_
