// Create mode: writes one shell archive of every listed file to standard output.
#ifndef SHAR_WRITER_ARCHIVE_WRITER_H_
#define SHAR_WRITER_ARCHIVE_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "main/shar.h"

// Builds and reports the file list from the arguments, then writes the header, the contents
// list, one here-document per file and the trailer. A file whose line cannot be read stops
// the archive there, after a "Read error: " message.
void ArchiveWriter(Shar& shar);

// The number of the word that ends every here-document of the archive (see WordText): the
// first of SHAR_EOF, SHAR_EOF_1, SHAR_EOF_2, ... that no line of a listed file equals, NUL
// bytes left out, so that no file can end its here-document early when a shell runs the
// archive. Each file is read once.
std::int64_t ChooseDelimiter(const FileList& files, InputText& input);

// `name` as a shell word: unchanged when it holds only ASCII letters and digits and
// "_.-+,:@%/", otherwise in single quotes.
std::string ShellWord(std::string_view name);

#endif  // SHAR_WRITER_ARCHIVE_WRITER_H_
