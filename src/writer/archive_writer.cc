#include "writer/archive_writer.h"

#include <cstdint>
#include <cstring>

#include "text/text_helpers.h"
#include "writer/member_body.h"

namespace {

// The seven header lines, in the four pieces in which they are written.
constexpr std::string_view kHeaderBlock[] = {
    "#  This is a shell archive.\r\n# Remove everything above and including the cut ",
    "line.\r\n# Then run the rest of the file through sh.\r\n#----cut here-----cut here",
    "-----cut here-----cut here----#\r\n#!/bin/sh\r\n# shar:    Shell Archiver",
    "\r\n# Run the following text with /bin/sh to create:\r\n",
};

constexpr std::string_view kCreationLine =
    "# This archive created: Mon Apr 1 00:00:01 2001 by Sam Quirk";
constexpr std::string_view kTrailer[] = {"#\tEnd of shell archive", "exit 0"};
constexpr std::string_view kWarning = "shar:  WARNING!  ";

// How far the messages of the archive have been written, so that writing it a second time
// repeats none of them.
struct Told {
  std::size_t added = 0;   // files whose "shar: adding " line is written
  std::size_t warned = 0;  // files whose warnings are written
};

// Reads the open file to its end through `copy`. Answers false when a read failed inside a
// line or `copy` met its stop word; a read that fails between two lines is the failed
// end-of-file test of the line-by-line copy, which ends the run.
bool CopyBody(OutputText& out, InputText& input, BodyCopy& copy) {
  for (;;) {
    std::string_view block;
    if (IOStatus status = input.ReadBlock(block)) {
      if (copy.at_line_start()) StrictIO(out, status, Site::kMemberEndOfFile);
      return false;
    }
    if (block.empty()) return copy.Finish();
    if (!copy.Add(block)) return false;
  }
}

// Notes in `words` the words that the lines of the entry's file equal, and keeps its text as
// file `i` of `keep` (unless null) when one read gives it whole and the budget allows. A file
// that cannot be opened or read through is passed over: its own copy meets the fault again.
void NoteWords(const FileEntry& entry, InputText& input, TakenWords& words, KeptTexts* keep,
               std::size_t i) {
  if (input.Open(entry.found.host_path) != 0) return;
  BodyCopy copy(nullptr, &words, -1);
  std::string_view block;
  for (bool first = true;; first = false) {
    if (input.ReadBlock(block) != 0) break;
    if (first && keep != nullptr && input.at_last_bytes() &&
        keep->texts.size() + block.size() <= kKeepBudget) {
      keep->files[i] = KeptText{keep->texts.size(), block.size(), true, input.TextAfterCtrlZ()};
      keep->texts.append(block);
    }
    if (block.empty()) {
      copy.Finish();
      break;
    }
    copy.Add(block);
  }
  input.Close();
}

// The smallest free word once `words` holds what every file's lines take in its window; a
// window that is all taken moves on, reading the files again.
std::int64_t FreeWord(const FileList& files, InputText& input, TakenWords& words) {
  for (;;) {
    if (std::int64_t free = words.SmallestFree(); free >= 0) return free;
    words = TakenWords{words.base + kWordWindow, {}};
    for (const FileEntry& entry : files.entries)
      NoteWords(entry, input, words, nullptr, 0);
  }
}

void WriteHead(OutputText& out, const FileList& files) {
  for (std::string_view block : kHeaderBlock)
    StrictIO(out, out.WriteText(block), Site::kHeaderText);
  for (const FileEntry& entry : files.entries)
    StrictIO(out, out.WriteLine(Join({"#\t", entry.found.name}).view()), Site::kContentsLine);
  StrictIO(out, out.WriteLine(kCreationLine), Site::kCreationLine);
}

void WriteTrailer(OutputText& out) {
  for (std::string_view line : kTrailer)
    StrictIO(out, out.WriteLine(line), Site::kTrailerLine);
}

void WriteCommand(OutputText& out, const FileEntry& entry, std::int64_t word) {
  // Written whole: a cut would lose the closing quote of a long quoted name.
  std::string command = "cat << \\";
  command.append(WordText(word).view()).append(" > ").append(ShellWord(entry.found.name));
  StrictIO(out, out.WriteLine(command), Site::kMemberCommand);
}

void WriteWarnings(const std::string& path, const BodyCopy& copy, bool text_after_ctrl_z) {
  if (copy.first_cut != 0) {
    WriteMessage(Join({kWarning, "Line cut to 255 characters: ", Bracketed(path).view(),
                       " Line: ", NumberText(copy.first_cut).view(), kLineEnd})
                     .view());
  }
  if (text_after_ctrl_z)
    WriteMessage(
        Join({kWarning, "Text after Ctrl-Z left out: ", Bracketed(path).view(), kLineEnd}).view());
}

enum class Written { kWhole, kStopped, kWordTaken };

// Writes the here-document of file `i` with `word`. Answers kStopped when the archive stopped
// inside it: at a read error, or at a line that became the word after it was chosen, which
// ends the archive the same way so that a shell running it stays inside the here-document.
// With `words`, the words its lines equal are noted there, and kWordTaken tells that one of
// them is `word`: nothing of that line or after it is written. A file whose text `kept`
// holds is not read again.
Written WriteMember(Shar& shar, std::size_t i, std::int64_t word, const KeptTexts& kept, Told& told,
                    TakenWords* words) {
  OutputText& out = shar.standard_output;
  InputText& input = shar.input;
  const FileEntry& entry = shar.files.entries[i];
  const KeptText& text = kept.files[i];
  std::string path = EntryPath(entry);
  if (i >= told.added) WriteMessage(Join({"shar: adding ", path, kLineEnd}).view());
  told.added = std::max(told.added, i + 1);
  if (!text.kept) StrictIO(out, input.Open(entry.found.host_path), Site::kMemberOpen);
  WriteCommand(out, entry, word);
  BodyCopy copy(&out, words, word);
  std::string_view bytes = std::string_view(kept.texts).substr(text.at, text.size);
  bool whole =
      text.kept ? (bytes.empty() || copy.Add(bytes)) && copy.Finish() : CopyBody(out, input, copy);
  if (words != nullptr && words->Holds(word)) {
    input.Close();
    return Written::kWordTaken;
  }
  if (!whole) {
    WriteMessage(Join({"Read error: ", Bracketed(path).view(), kLineEnd}).view());
    input.Close();
    return Written::kStopped;
  }
  StrictIO(out, out.WriteLine(WordText(word).view()), Site::kMemberEnd);
  if (i >= told.warned)
    WriteWarnings(path, copy, text.kept ? text.text_after_ctrl_z : input.TextAfterCtrlZ());
  told.warned = std::max(told.warned, i + 1);
  if (!text.kept) input.Close();
  return Written::kWhole;
}

// Writes the archive with `word`, each file read again unless `kept` holds its text. With
// `words`, this is the writing in one reading of each file: it answers false when a file
// holds `word`, after noting in `words` what every file's lines take and keeping in `kept`
// the texts of the small files not yet read; the archive must then be written again with a
// free word. Nothing of a line equal to `word` is ever written, so even an archive cut short
// by the end of the process holds no line that ends a here-document early.
bool WriteArchive(Shar& shar, std::int64_t word, KeptTexts& kept, Told& told, TakenWords* words) {
  OutputText& out = shar.standard_output;
  const std::vector<FileEntry>& files = shar.files.entries;
  WriteHead(out, shar.files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    Written written = WriteMember(shar, i, word, kept, told, words);
    if (written == Written::kStopped) return true;
    if (written == Written::kWordTaken) {
      // The rest of this file's words, and the later files', are noted in full.
      for (std::size_t j = i; j < files.size(); ++j)
        NoteWords(files[j], shar.input, *words, j > i ? &kept : nullptr, j);
      return false;
    }
  }
  WriteTrailer(out);
  return true;
}

}  // namespace

std::int64_t ChooseDelimiter(const FileList& files, InputText& input, KeptTexts* keep) {
  TakenWords words;
  if (keep != nullptr) keep->files.resize(files.entries.size());
  for (std::size_t i = 0; i < files.entries.size(); ++i)
    NoteWords(files.entries[i], input, words, keep, i);
  return FreeWord(files, input, words);
}

std::string ShellWord(std::string_view name) {
  bool plain = !name.empty();
  for (char c : name) {
    unsigned char code = static_cast<unsigned char>(c);
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                (c != '\0' && code < 128 && std::strchr("_.-+,:@%/", c) != nullptr);
    plain = plain && safe;
  }
  if (plain) return std::string(name);
  std::string quoted = "'";
  for (char c : name) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

void ArchiveWriter(Shar& shar) {
  OutputText& out = shar.standard_output;
  BuildFileList(shar.args, shar.files, out);
  ReportTargets(shar.files);
  KeptTexts kept;
  Told told;
  // Into a file that can be written again from the start, one reading of each file is enough
  // unless a file holds the word; into a pipe, the word is chosen first.
  std::uint64_t start = 0;
  kept.files.resize(shar.files.entries.size());
  if (platform::RewritableAt(out.file, start)) {
    TakenWords words;
    if (WriteArchive(shar, 0, kept, told, &words)) return;
    std::int64_t word = FreeWord(shar.files, shar.input, words);
    out.Discard();
    StrictIO(out, platform::TruncateAt(out.file, start), Site::kRestart);
    WriteArchive(shar, word, kept, told, nullptr);
    return;
  }
  std::int64_t word = ChooseDelimiter(shar.files, shar.input, &kept);
  WriteArchive(shar, word, kept, told, nullptr);
}
