// Create mode: writes one shell archive of every listed file to standard output.
#ifndef SHAR_WRITER_ARCHIVE_WRITER_H_
#define SHAR_WRITER_ARCHIVE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/run_state.h"

// Builds and reports the file list from the arguments, then writes the header, the contents
// list, one here-document per file and the trailer. A file whose line cannot be read stops
// the archive there, after a "Read error: " message. Every line is checked as it is written,
// and a line that is the archive's word stops the archive the same way.
void ArchiveWriter(Shar& shar);

// What the first reading keeps of the files that one read gives whole, so that they are not
// read again: their texts one after another, at most kKeepBudget bytes in all.
constexpr std::size_t kKeepBudget = 4 << 20;
struct KeptText {
  std::size_t at = 0;  // where the text starts in KeptTexts::texts
  std::size_t size = 0;
  bool kept = false;
  bool text_after_ctrl_z = false;  // the file went on after a Ctrl-Z
};
struct KeptTexts {
  std::string texts;
  std::vector<KeptText> files;  // one for each listed file, in list order
};

// The number of the word that ends every here-document of the archive (see WordText): the
// first of SHAR_EOF, SHAR_EOF_1, SHAR_EOF_2, ... that no line of a listed file equals, NUL
// bytes left out, so that no file can end its here-document early when a shell runs the
// archive. Each file is read once; `keep`, unless null, gets the texts of the small ones.
std::int64_t ChooseDelimiter(const FileList& files, InputText& input, KeptTexts* keep);

// `name` as a shell word: unchanged when it holds only ASCII letters and digits and
// "_.-+,:@%/", otherwise in single quotes.
std::string ShellWord(std::string_view name);

#endif  // SHAR_WRITER_ARCHIVE_WRITER_H_
