#include "writer/archive_writer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "streams/fatal_report.h"
#include "text/text_helpers.h"
#include "writer/first_reading.h"
#include "writer/member_body.h"
#include "writer/words.h"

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

// Reads the open file to the end of its text through `copy`, and tells whether the file went
// on after a Ctrl-Z that ended it. Answers false when a read failed inside a line or `copy`
// met its stop word; a read that fails between two lines is the failed end-of-file test of
// the line-by-line copy, which ends the run.
bool CopyBody(OutputStream& out, InputStream& input, BodyCopy& copy, bool& text_after_ctrl_z) {
  for (;;) {
    std::string_view block;
    if (IOStatus status = input.ReadBlock(block)) {
      if (copy.at_line_start()) StrictIO(out, status, Site::kMemberEndOfFile);
      return false;
    }
    if (block.empty()) return copy.Finish();
    if (!copy.Add(block)) return false;
    if (copy.ended_at_ctrl_z()) {
      text_after_ctrl_z = input.TextAfterCtrlZ(copy.bytes_after_ctrl_z());
      return copy.Finish();
    }
  }
}

// Writes the line to the archive, at `site`.
void PutLine(OutputStream& out, std::string_view line, Site site) {
  StrictIO(out, out.WriteLine(line, site), site);
}

void WriteHead(OutputStream& out, const FileList& files) {
  for (std::string_view block : kHeaderBlock)
    StrictIO(out, out.WriteText(block, Site::kHeaderText), Site::kHeaderText);
  for (const FileEntry& entry : files.entries)
    PutLine(out, Join({"#\t", EntryName(files, entry)}).view(), Site::kContentsLine);
  PutLine(out, kCreationLine, Site::kCreationLine);
}

void WriteTrailer(OutputStream& out) {
  for (std::string_view line : kTrailer)
    PutLine(out, line, Site::kTrailerLine);
}

void WriteCommand(OutputStream& out, std::string_view name, std::int64_t word) {
  // Written whole: a cut would lose the closing quote of a long quoted name.
  std::string command = "cat << \\";
  command.append(WordText(word).view()).append(" > ").append(ShellWord(name));
  PutLine(out, command, Site::kMemberCommand);
}

void WriteWarnings(OutputStream& out, const std::string& path, const BodyCopy& copy,
                   bool text_after_ctrl_z) {
  if (copy.first_cut == 0 && !text_after_ctrl_z && !copy.nul_left_out()) return;
  SettleWrites(out, out);
  if (copy.first_cut != 0) Warn(LineCutWarning().view(), path, copy.first_cut);
  if (text_after_ctrl_z) Warn("Text after Ctrl-Z left out: ", path);
  if (copy.nul_left_out()) Warn("NUL bytes left out: ", path);
}

// Writes the here-document of file `i` with `word`. Answers false when the archive stopped
// inside it: at a read error, at a line that became the word after it was chosen, or at the
// end of a file that changed while it was read, each of which ends the archive the same way so
// that a shell running it stays inside the here-document. A file whose text `kept` holds is
// not read again, and one it holds open is not opened again.
bool WriteMember(RunState& run, std::size_t i, std::int64_t word, KeptTexts& kept) {
  OutputStream& out = run.standard_output;
  InputStream& input = run.input;
  const FileEntry& entry = run.files.entries[i];
  KeptText& text = kept.files[i];
  std::string path = EntryPath(run.files, entry);
  WriteMessageLine(Join({"shar: adding ", path}).view());
  if (!text.kept) {
    platform::OwnedFile held = kept.TakeHeld(i);
    IOStatus status =
        held.is_open() ? input.Adopt(std::move(held)) : input.Open(EntryHostPath(run.files, entry));
    StrictIO(out, status, Site::kMemberOpen);
  }
  WriteCommand(out, EntryName(run.files, entry), word);
  std::string_view bytes(kept.texts.get() + text.at, text.size);
  // What stands in the kept text, or in the blocks the input reads, is written from there.
  BodyCopy copy(&out, word, text.kept ? bytes : input.blocks());
  bool text_after_ctrl_z = text.text_after_ctrl_z;
  bool whole = text.kept ? (bytes.empty() || copy.Add(bytes)) && copy.Finish()
                         : CopyBody(out, input, copy, text_after_ctrl_z) && input.ReadAsStarted();
  if (!whole) {
    SettleWrites(out, out);
    WriteMessageLine(Join({"Read error: ", Bracketed(path).view()}).view());
    input.Close();
    return false;
  }
  PutLine(out, WordText(word).view(), Site::kMemberEnd);
  WriteWarnings(out, path, copy, text_after_ctrl_z);
  if (!text.kept) input.Close();
  return true;
}

}  // namespace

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

IOStatus ArchiveWriter(RunState& run) {
  OutputStream& out = run.standard_output;
  // The blocks the copies read may be written from where they stand.
  run.input.LendTo(&out);
  // The archive is no member of itself, which would grow as it is read.
  platform::FileIdentity archive;
  const bool on_disk = platform::IdentifyFile(out.file, archive);
  std::vector<std::string> left_out =
      BuildFileList(run.args, run.files, out, on_disk ? &archive : nullptr);
  ReportTargets(run.files);
  for (const std::string& path : left_out)
    Warn("Archive itself left out: ", path);
  // The word is chosen before the first byte of the archive is written, so that the archive
  // is written once and whoever reads it as it grows reads only what it will hold.
  KeptTexts kept;
  std::int64_t word = 0;
  try {
    word = ChooseDelimiter(run.files, &kept);
  } catch (const std::bad_alloc&) {
    FatalError(out, kOutOfMemory, Site::kReadingMemory);
  }
  WriteHead(out, run.files);
  IOStatus status = 0;
  for (std::size_t i = 0; i < run.files.entries.size() && status == 0; ++i) {
    bool whole = false;
    try {
      whole = WriteMember(run, i, word, kept);
    } catch (const std::bad_alloc&) {
      FatalError(out, kOutOfMemory, Site::kMemberMemory);
    }
    if (!whole) status = kDiskReadError;
  }
  if (status == 0) WriteTrailer(out);
  // The kept texts are written from where they stand: every byte goes out while they do.
  StrictIO(out, out.Flush(Site::kFinalFlush), Site::kFinalFlush);
  return status;
}
