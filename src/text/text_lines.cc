#include "text/text_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Where each StrictIO operation stands in the fatal report: program area, then operation.
struct SiteCode {
  unsigned area;
  unsigned operation;
};

constexpr SiteCode kSiteCodes[] = {
    {0x0000, 0x0105},  // kUsageLine
    {0x0000, 0x0162},  // kFinalFlush
    {0x00A4, 0x0091},  // kListMemory
    {0x011C, 0x0047},  // kHeaderText
    {0x011C, 0x0083},  // kContentsLine
    {0x011C, 0x00B5},  // kCreationLine
    {0x011C, 0x012E},  // kMemberOpen
    {0x011C, 0x0159},  // kMemberCommand
    {0x011C, 0x0187},  // kMemberEndOfFile
    {0x011C, 0x01D3},  // kBodyLine
    {0x011C, 0x0214},  // kMemberEnd
    {0x011C, 0x0262},  // kTrailerLine
    {0x01E7, 0x003D},  // kArchiveOpen
    {0x01E7, 0x0098},  // kArchiveEndOfFile
    {0x01E7, 0x00C6},  // kArchiveRead
    {0x01E7, 0x0117},  // kArchiveClose
    {0x01E7, 0x0243},  // kMemberWrite
    {0x01E7, 0x02B1},  // kMemberFlush
};
static_assert(std::size(kSiteCodes) == static_cast<std::size_t>(Site::kMemberFlush) + 1,
              "every site has its code");

}  // namespace

void WriteMessage(std::string_view text) {
  if (!text.empty()) platform::WriteStandardError(text);
}

InputText::InputText() : buffer_(new char[kStreamBuffer]) {}

IOStatus InputText::Open(const std::string& host_path) {
  Close();
  return platform::OpenForReading(host_path, file);
}

IOStatus InputText::Adopt(platform::File open) {
  Close();
  file = open;
  return platform::Rewind(file);
}

// Text after a Ctrl-Z is never read, so the buffer ends at the first Ctrl-Z it holds and no
// later read is made.
IOStatus InputText::Fill() {
  pos_ = end_ = 0;
  if (stopped_) return 0;
  std::size_t got = 0;
  IOStatus status = platform::Read(file, buffer_.get(), kStreamBuffer, got);
  end_ = got;
  // Only regular files are read, and a short read of one is its end: no read is made to
  // find what that one told.
  const bool short_read = status == 0 && got < kStreamBuffer;
  if (const void* ctrl_z = std::memchr(buffer_.get(), kCtrlZ, got)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - buffer_.get());
    stopped_ = true;
    ctrl_z_ = end_ + 1 < got ? AfterCtrlZ::kText
              : short_read   ? AfterCtrlZ::kNothing
                             : AfterCtrlZ::kUnknown;
  }
  if (short_read) stopped_ = true;
  return status;
}

IOStatus InputText::EndOfFile(bool& at_end) {
  at_end = true;
  if (!file.is_open()) return kStreamNotOpen;
  if (lines_.empty() && pos_ == end_) {
    if (IOStatus status = Fill()) return status;
  }
  at_end = lines_.empty() && pos_ == end_;
  return 0;
}

IOStatus InputText::ReadLine(LineText& line, LineFacts& facts) {
  LinePiece piece;
  IOStatus status = NextPiece(RunLines::kNone, {}, {}, piece);
  line.assign(piece.bytes);
  facts = LineFacts{piece.cut, piece.ending};
  return status;
}

IOStatus InputText::NextPiece(RunLines runs, std::string_view word, std::string_view lead,
                              LinePiece& piece) {
  piece = LinePiece{};
  if (!file.is_open()) return kStreamNotOpen;
  for (;;) {
    piece = lines_.Next(runs, word, lead);
    if (piece.kind != LinePiece::kNone || lines_.ended()) return 0;
    if (pos_ < end_) {
      lines_.Feed(std::string_view(buffer_.get() + pos_, end_ - pos_));
      pos_ = end_;
    } else if (stopped_) {
      lines_.End();
    } else if (IOStatus status = Fill()) {
      return status;
    }
  }
}

IOStatus InputText::ReadBlock(std::string_view& block) {
  block = {};
  if (!file.is_open()) return kStreamNotOpen;
  if (pos_ == end_) {
    if (IOStatus status = Fill()) return status;
  }
  block = std::string_view(buffer_.get() + pos_, end_ - pos_);
  pos_ = end_;
  return 0;
}

bool InputText::TextAfterCtrlZ() {
  if (ctrl_z_ == AfterCtrlZ::kUnknown) {
    char next;
    std::size_t got = 0;
    ctrl_z_ = platform::Read(file, &next, 1, got) == 0 && got == 1 ? AfterCtrlZ::kText
                                                                   : AfterCtrlZ::kNothing;
  }
  return ctrl_z_ == AfterCtrlZ::kText;
}

IOStatus InputText::Close() {
  pos_ = end_ = 0;
  stopped_ = false;
  ctrl_z_ = AfterCtrlZ::kNothing;
  lines_.Reset();
  if (!file.is_open()) return kStreamNotOpen;
  return platform::Close(file);
}

OutputText::OutputText() : buffer_(new char[kStreamBuffer]) {}

void OutputText::Attach(platform::File target) {
  file = target;
  used_ = 0;
}

// A full buffer goes out at once, so that the writes are few and fall on whole buffers of the
// stream, which the system takes fastest, however the stream was cut into texts. (Writing a
// long text from where it stands instead measures slower: the system pays more for each
// further write than the copy here costs.)
IOStatus OutputText::WriteText(std::string_view text) {
  if (!file.is_open()) return kStreamNotOpen;
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), kStreamBuffer - used_);
    std::memcpy(buffer_.get() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
    if (used_ == kStreamBuffer) {
      if (IOStatus status = Flush()) return status;
    }
  }
  return 0;
}

IOStatus OutputText::WriteLine(std::string_view text) {
  // Most lines fit whole into the buffer.
  if (file.is_open() && used_ + text.size() + kLineEnd.size() < kStreamBuffer) {
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    std::memcpy(buffer_.get() + used_ + text.size(), kLineEnd.data(), kLineEnd.size());
    used_ += text.size() + kLineEnd.size();
    return 0;
  }
  if (IOStatus status = WriteText(text)) return status;
  return WriteText(kLineEnd);
}

// The lines are made in the buffer, in pieces that fit even if every byte is a line feed;
// where the buffer is nearly full, a small piece is made aside and written as WriteText
// writes, so that only full buffers are written.
IOStatus OutputText::WriteDosLines(std::string_view lines) {
  if (!file.is_open()) return kStreamNotOpen;
  constexpr std::size_t kAside = 1024;
  bool return_before = false;
  while (!lines.empty()) {
    const std::size_t room = kStreamBuffer - used_;
    if (room >= 2 * kAside) {
      const std::size_t n = std::min(lines.size(), room / 2);
      used_ += CopyAsDosLines(lines.data(), n, buffer_.get() + used_, return_before);
      lines.remove_prefix(n);
      if (used_ == kStreamBuffer) {
        if (IOStatus status = Flush()) return status;
      }
      continue;
    }
    char aside[2 * kAside];
    const std::size_t n = std::min(lines.size(), kAside);
    const std::size_t made = CopyAsDosLines(lines.data(), n, aside, return_before);
    if (IOStatus status = WriteText(std::string_view(aside, made))) return status;
    lines.remove_prefix(n);
  }
  return 0;
}

// The buffer is filled to the last byte before it is written, as WriteText fills it.
IOStatus OutputText::WriteWithoutLeads(std::string_view lines, std::size_t lead) {
  if (!file.is_open()) return kStreamNotOpen;
  std::size_t drop = lead;
  while (!lines.empty()) {
    std::size_t n = std::min(lines.size(), kStreamBuffer - used_);
    used_ += CopyWithoutLeads(lines.data(), n, lead, buffer_.get() + used_, drop);
    lines.remove_prefix(n);
    if (used_ == kStreamBuffer) {
      if (IOStatus status = Flush()) return status;
    }
  }
  return 0;
}

IOStatus OutputText::Flush() {
  if (!file.is_open()) return kStreamNotOpen;
  if (used_ == 0) return 0;
  std::size_t pending = used_;
  used_ = 0;
  return WriteOut(std::string_view(buffer_.get(), pending));
}

IOStatus OutputText::WriteOut(std::string_view bytes) {
  if (refused_ != 0) return refused_;
  return platform::WriteAll(file, bytes);
}

IOStatus OutputText::Close() {
  used_ = 0;
  if (!file.is_open()) return kStreamNotOpen;
  return platform::Close(file);
}

std::string SiteLocation(Site site) {
  const SiteCode& code = kSiteCodes[static_cast<std::size_t>(site)];
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", code.area, code.operation);
  return text;
}

void StrictIO(OutputText& standard_output, IOStatus status, Site site) {
  if (status != 0) FatalError(standard_output, status, site);
}

void FatalError(OutputText& standard_output, IOStatus status, Site site) {
  standard_output.Flush();
  char number[8];
  std::snprintf(number, sizeof number, "%03d", status);
  LineText report = Join({"Runtime error ", number, " at ", SiteLocation(site), ".", kLineEnd});
  // Standard output holds the report as on DOS; when that is a file or a pipe, or cannot
  // take it, the user sees it on the standard error handle too.
  platform::File output = platform::StandardOutput();
  if (platform::WriteAll(output, report.view()) != 0 || !platform::IsTerminal(output))
    WriteMessage(report.view());
  platform::EndProcess(status);
}
