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

// Notes in `words` the words that the lines of the entry's file equal. A file that cannot be
// opened or read through is passed over: its own copy meets the fault again.
void NoteWords(const FileEntry& entry, InputText& input, TakenWords& words) {
  if (input.Open(entry.found.host_path) != 0) return;
  BodyCopy copy(nullptr, &words, -1);
  for (std::string_view block;;) {
    if (input.ReadBlock(block) != 0) break;
    if (block.empty()) {
      copy.Finish();
      break;
    }
    copy.Add(block);
  }
  input.Close();
}

// Writes one member's here-document; answers false when the archive stopped inside it: at a
// read error, or at a line that became the archive's word after the word was chosen, which
// ends the archive the same way so that a shell running it stays inside the here-document.
bool WriteMember(Shar& shar, const FileEntry& entry, std::int64_t word) {
  OutputText& out = shar.standard_output;
  InputText& input = shar.input;
  std::string path = EntryPath(entry);
  WriteMessage(Join({"shar: adding ", path, kLineEnd}).view());
  StrictIO(out, input.Open(entry.found.host_path), Site::kMemberOpen);
  // Written whole: a cut would lose the closing quote of a long quoted name.
  std::string command = "cat << \\";
  command.append(WordText(word).view()).append(" > ").append(ShellWord(entry.found.name));
  StrictIO(out, out.WriteLine(command), Site::kMemberCommand);
  BodyCopy copy(&out, nullptr, word);
  if (!CopyBody(out, input, copy)) {
    WriteMessage(Join({"Read error: ", Bracketed(path).view(), kLineEnd}).view());
    input.Close();
    return false;
  }
  StrictIO(out, out.WriteLine(WordText(word).view()), Site::kMemberEnd);
  if (copy.first_cut != 0) {
    WriteMessage(Join({kWarning, "Line cut to 255 characters: ", Bracketed(path).view(),
                       " Line: ", NumberText(copy.first_cut).view(), kLineEnd})
                     .view());
  }
  if (input.TextAfterCtrlZ())
    WriteMessage(
        Join({kWarning, "Text after Ctrl-Z left out: ", Bracketed(path).view(), kLineEnd}).view());
  input.Close();
  return true;
}

}  // namespace

std::int64_t ChooseDelimiter(const FileList& files, InputText& input) {
  for (TakenWords words;; words = TakenWords{words.base + kWordWindow, {}}) {
    for (const FileEntry& entry : files.entries)
      NoteWords(entry, input, words);
    if (std::int64_t free = words.SmallestFree(); free >= 0) return free;
  }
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
  std::int64_t word = ChooseDelimiter(shar.files, shar.input);
  for (std::string_view block : kHeaderBlock)
    StrictIO(out, out.WriteText(block), Site::kHeaderText);
  for (const FileEntry& entry : shar.files.entries)
    StrictIO(out, out.WriteLine(Join({"#\t", entry.found.name}).view()), Site::kContentsLine);
  StrictIO(out, out.WriteLine(kCreationLine), Site::kCreationLine);
  for (const FileEntry& entry : shar.files.entries) {
    if (!WriteMember(shar, entry, word)) return;
  }
  for (std::string_view line : kTrailer)
    StrictIO(out, out.WriteLine(line), Site::kTrailerLine);
}
