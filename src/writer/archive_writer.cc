#include "writer/archive_writer.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/text_helpers.h"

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
  if (piece.substr(0, kDelimiterWord.size()) != kDelimiterWord)
    return -1;
  piece.remove_prefix(kDelimiterWord.size());
  if (piece.empty())
    return 0;
  if (piece[0] != '_' || piece.size() < 2 || piece.size() > 19 || piece[1] == '0')
    return -1;
  std::int64_t k = 0;
  auto [end, error] = std::from_chars(piece.data() + 1, piece.data() + piece.size(), k);
  return error == std::errc() && end == piece.data() + piece.size() ? k : -1;
}

// Marks in `taken` every delimiter word from `base` on that some line or piece of the listed
// files equals; `taken` covers base to base + taken.size() - 1.
void MarkTakenWords(const FileList& files, InputText& input, std::int64_t base,
                    std::vector<bool>& taken) {
  LineText line;
  for (const FileEntry& entry : files.entries) {
    if (input.Open(entry.found.host_path) != 0)
      continue;
    for (;;) {
      bool at_end = true;
      if (input.EndOfFile(at_end) != 0 || at_end || input.ReadLine(line) != 0)
        break;
      std::string_view rest = line.view();
      for (;;) {
        std::size_t feed = rest.find('\n');
        std::int64_t k = CandidateNumber(rest.substr(0, feed));
        if (k >= base && k - base < static_cast<std::int64_t>(taken.size()))
          taken[k - base] = true;
        if (feed == std::string_view::npos)
          break;
        rest.remove_prefix(feed + 1);
      }
    }
    input.Close();
  }
}

// Writes one member's here-document; answers false when a read error stopped the archive.
bool WriteMember(Shar& shar, const FileEntry& entry, std::string_view delimiter) {
  OutputText& out = shar.standard_output;
  InputText& input = shar.input;
  BoundedText<79> path = EntryPath(entry);
  WriteMessage(Join({"shar: adding ", path.view(), kLineEnd}).view());
  StrictIO(out, input.Open(entry.found.host_path), Site::kMemberOpen);
  // Written whole: a cut would lose the closing quote of a long quoted name.
  std::string command = "cat << \\";
  command.append(delimiter).append(" > ").append(ShellWord(entry.found.name));
  StrictIO(out, out.WriteLine(command), Site::kMemberCommand);
  LineText line;
  for (;;) {
    bool at_end = true;
    StrictIO(out, input.EndOfFile(at_end), Site::kMemberEndOfFile);
    if (at_end)
      break;
    if (input.ReadLine(line) != 0) {
      WriteMessage(Join({"Read error: ", Bracketed(path.view()).view(), kLineEnd}).view());
      input.Close();
      return false;
    }
    StrictIO(out, out.WriteLine(line.view()), Site::kBodyLine);
  }
  StrictIO(out, out.WriteLine(delimiter), Site::kMemberEnd);
  input.Close();
  return true;
}

}  // namespace

BoundedText<20> ChooseDelimiter(const FileList& files, InputText& input) {
  // Almost always one pass settles it; a window of words that is all taken moves on.
  constexpr std::size_t kWindow = 4096;
  std::vector<bool> taken(kWindow);
  for (std::int64_t base = 0;; base += kWindow) {
    taken.assign(kWindow, false);
    MarkTakenWords(files, input, base, taken);
    for (std::size_t i = 0; i < kWindow; ++i) {
      if (taken[i])
        continue;
      std::int64_t k = base + static_cast<std::int64_t>(i);
      if (k == 0)
        return BoundedText<20>(kDelimiterWord);
      return Join<20>({kDelimiterWord, "_", NumberText(k).view()});
    }
  }
}

std::string ShellWord(std::string_view name) {
  bool plain = !name.empty();
  for (char c : name) {
    unsigned char code = static_cast<unsigned char>(c);
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                code > 127 || std::strchr("_.-+,:@%/", c) != nullptr;
    plain = plain && safe && c != '\0';
  }
  if (plain)
    return std::string(name);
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
  BoundedText<20> delimiter = ChooseDelimiter(shar.files, shar.input);
  for (std::string_view block : kHeaderBlock)
    StrictIO(out, out.WriteText(block), Site::kHeaderText);
  for (const FileEntry& entry : shar.files.entries)
    StrictIO(out, out.WriteLine(Join({"#\t", entry.found.name}).view()), Site::kContentsLine);
  StrictIO(out, out.WriteLine(kCreationLine), Site::kCreationLine);
  for (const FileEntry& entry : shar.files.entries) {
    if (!WriteMember(shar, entry, delimiter.view()))
      return;
  }
  for (std::string_view line : kTrailer)
    StrictIO(out, out.WriteLine(line), Site::kTrailerLine);
}
