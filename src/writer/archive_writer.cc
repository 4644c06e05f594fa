#include "writer/archive_writer.h"

#include <string.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/text_helpers.h"
#include "text/text_survey.h"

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
constexpr std::string_view kDelimiterWord = "SHAR_EOF";

// The number k when `piece` is the k-th delimiter word (SHAR_EOF is 0, SHAR_EOF_k is k), or -1.
std::int64_t CandidateNumber(std::string_view piece) {
  if (piece.substr(0, kDelimiterWord.size()) != kDelimiterWord) return -1;
  piece.remove_prefix(kDelimiterWord.size());
  if (piece.empty()) return 0;
  if (piece[0] != '_' || piece.size() < 2 || piece.size() > 19 || piece[1] == '0') return -1;
  std::int64_t k = 0;
  auto [end, error] = std::from_chars(piece.data() + 1, piece.data() + piece.size(), k);
  return error == std::errc() && end == piece.data() + piece.size() ? k : -1;
}

// Marks in `taken` every delimiter word from `base` on that a line, or a piece of a line
// between line feeds, of the open file equals; `taken` covers base to base + size - 1.
void MarkTakenWords(InputText& input, std::int64_t base, std::vector<bool>& taken) {
  LineText line;
  for (;;) {
    bool at_end = true;
    if (input.EndOfFile(at_end) != 0 || at_end || input.ReadLine(line) != 0) return;
    std::string_view rest = line.view();
    for (;;) {
      std::size_t feed = rest.find('\n');
      std::int64_t k = CandidateNumber(rest.substr(0, feed));
      if (k >= base && k - base < static_cast<std::int64_t>(taken.size())) taken[k - base] = true;
      if (feed == std::string_view::npos) break;
      rest.remove_prefix(feed + 1);
    }
  }
}

// Copies the open file's lines one by one; answers false after a read error.
bool CopyLines(OutputText& out, InputText& input) {
  LineText line;
  for (;;) {
    bool at_end = true;
    StrictIO(out, input.EndOfFile(at_end), Site::kMemberEndOfFile);
    if (at_end) return true;
    if (input.ReadLine(line) != 0) return false;
    StrictIO(out, out.WriteLine(line.view()), Site::kBodyLine);
  }
}

// Copies a plain file's bytes block by block with the result of CopyLines, faults included:
// only whole lines leave a block, so a read that fails ends the copy after the same lines,
// and one that fails between two lines is the failed end-of-file test the line copy would
// make there. `inside_line`: the copy starts inside a line. Answers false after a read error.
bool CopyPlainBlocks(OutputText& out, InputText& input, bool inside_line) {
  std::string partial;  // the line that runs on into the next block
  for (;;) {
    std::string_view block;
    if (IOStatus status = input.ReadBlock(block)) {
      if (partial.empty() && !inside_line) StrictIO(out, status, Site::kMemberEndOfFile);
      return false;
    }
    if (block.empty()) break;
    // A line is whole once its line feed is here too.
    std::size_t scan = block.back() == '\r' ? block.size() - 1 : block.size();
    const void* cr = memrchr(block.data(), '\r', scan);
    if (cr == nullptr) {
      partial.append(block);
      continue;
    }
    std::size_t lines = static_cast<std::size_t>(static_cast<const char*>(cr) - block.data()) + 2;
    StrictIO(out, out.WriteText(partial), Site::kBodyLine);
    StrictIO(out, out.WriteText(block.substr(0, lines)), Site::kBodyLine);
    partial.assign(block.substr(lines));
    inside_line = false;
  }
  StrictIO(out, out.WriteText(partial), Site::kBodyLine);
  return true;
}

// Copies a plain file (its lines are its bytes) with the result of CopyLines: inside the
// system where it can, else block by block. Only a body longer than the output buffer is
// copied inside the system: the line copy would write out the buffer within it as well, so
// a write that fails does so in the same operation. Answers false after a read error.
bool CopyPlainBody(OutputText& out, InputText& input, const MemberSurvey& survey) {
  std::uint64_t copied = 0;
  bool inside = false;
  if (survey.stamp.size >= kStreamBuffer) {
    StrictIO(out, out.Flush(), Site::kBodyLine);
    inside = platform::CopyWithinSystem(input.file, out.file, survey.stamp.size, copied);
  }
  if (!inside && !CopyPlainBlocks(out, input, copied > 0)) return false;
  if (!survey.ends_with_line_end) StrictIO(out, out.WriteText(kLineEnd), Site::kBodyLine);
  return true;
}

// Writes one member's here-document; answers false when a read error stopped the archive.
bool WriteMember(Shar& shar, const FileEntry& entry, const MemberSurvey& survey,
                 std::string_view delimiter) {
  OutputText& out = shar.standard_output;
  InputText& input = shar.input;
  BoundedText<79> path = EntryPath(entry);
  WriteMessage(Join({"shar: adding ", path.view(), kLineEnd}).view());
  StrictIO(out, input.Open(entry.found.host_path), Site::kMemberOpen);
  // Written whole: a cut would lose the closing quote of a long quoted name.
  std::string command = "cat << \\";
  command.append(delimiter).append(" > ").append(ShellWord(entry.found.name));
  StrictIO(out, out.WriteLine(command), Site::kMemberCommand);
  // The block copy holds only for the very file the survey read.
  platform::FileStamp stamp;
  bool plain = survey.plain && platform::StampOf(input.file, stamp) == 0 && stamp == survey.stamp;
  if (!(plain ? CopyPlainBody(out, input, survey) : CopyLines(out, input))) {
    WriteMessage(Join({"Read error: ", Bracketed(path.view()).view(), kLineEnd}).view());
    input.Close();
    return false;
  }
  StrictIO(out, out.WriteLine(delimiter), Site::kMemberEnd);
  input.Close();
  return true;
}

}  // namespace

std::vector<MemberSurvey> SurveyMembers(const FileList& files, InputText& input) {
  std::vector<MemberSurvey> surveys(files.entries.size());
  for (std::size_t i = 0; i < files.entries.size(); ++i) {
    MemberSurvey& survey = surveys[i];
    if (input.Open(files.entries[i].found.host_path) != 0) continue;
    TextSurvey text(kDelimiterWord);
    bool read = platform::StampOf(input.file, survey.stamp) == 0;
    for (std::string_view block; read;) {
      read = input.ReadBlock(block) == 0;
      if (block.empty()) break;
      text.Add(block);
    }
    input.Close();
    if (!read) continue;  // passed over: its own copy meets the fault again
    text.Finish(survey.stamp.size);
    survey.plain = text.plain;
    survey.ends_with_line_end = text.ends_with_line_end;
    survey.may_hold_word = text.may_start_with_word;
  }
  return surveys;
}

BoundedText<20> ChooseDelimiter(const FileList& files, const std::vector<MemberSurvey>& surveys,
                                InputText& input) {
  // Almost always one window of words settles it; a window that is all taken moves on.
  constexpr std::size_t kWindow = 4096;
  std::vector<bool> taken(kWindow);
  for (std::int64_t base = 0;; base += kWindow) {
    taken.assign(kWindow, false);
    for (std::size_t i = 0; i < files.entries.size(); ++i) {
      if (!surveys[i].may_hold_word || input.Open(files.entries[i].found.host_path) != 0) continue;
      MarkTakenWords(input, base, taken);
      input.Close();
    }
    for (std::size_t i = 0; i < kWindow; ++i) {
      if (taken[i]) continue;
      std::int64_t k = base + static_cast<std::int64_t>(i);
      if (k == 0) return BoundedText<20>(kDelimiterWord);
      return Join<20>({kDelimiterWord, "_", NumberText(k).view()});
    }
  }
}

std::string ShellWord(std::string_view name) {
  bool plain = !name.empty();
  for (char c : name) {
    unsigned char code = static_cast<unsigned char>(c);
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                code > 127 || (c != '\0' && std::strchr("_.-+,:@%/", c) != nullptr);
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
  std::vector<MemberSurvey> surveys = SurveyMembers(shar.files, shar.input);
  BoundedText<20> delimiter = ChooseDelimiter(shar.files, surveys, shar.input);
  for (std::string_view block : kHeaderBlock)
    StrictIO(out, out.WriteText(block), Site::kHeaderText);
  for (const FileEntry& entry : shar.files.entries)
    StrictIO(out, out.WriteLine(Join({"#\t", entry.found.name}).view()), Site::kContentsLine);
  StrictIO(out, out.WriteLine(kCreationLine), Site::kCreationLine);
  for (std::size_t i = 0; i < shar.files.entries.size(); ++i) {
    if (!WriteMember(shar, shar.files.entries[i], surveys[i], delimiter.view())) return;
  }
  for (std::string_view line : kTrailer)
    StrictIO(out, out.WriteLine(line), Site::kTrailerLine);
}
