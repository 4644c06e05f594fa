/*
 * Reads a file through one buffer and hands out its text, up to the first Ctrl-Z, as lines, runs
 * or raw blocks. Fill loads the buffer, and pos_ and end_ bound the bytes not yet handed on.
 * NextPiece feeds them to lines_, which keeps a view of them, so a refill waits until lines_ has
 * nothing left.
 */
#include "text/input_stream.h"

#include <cstring>

InputStream::InputStream() : buffer_(new char[kStreamBuffer]) {}

IOStatus InputStream::Open(const std::string& host_path) {
  Close();
  return platform::OpenForReading(host_path, file);
}

IOStatus InputStream::Adopt(platform::File open) {
  Close();
  file = open;
  return platform::Rewind(file);
}

// Text after a Ctrl-Z is never read, so the buffer ends at the first Ctrl-Z it holds and no
// later read is made.
IOStatus InputStream::Fill() {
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
    // With Ctrl-Z at index 9, 12 bytes read mean text follows and a short read of 10 means none
    // does; a full buffer ending in Ctrl-Z leaves it open.
    ctrl_z_ = end_ + 1 < got ? AfterCtrlZ::kText
              : short_read   ? AfterCtrlZ::kNothing
                             : AfterCtrlZ::kUnknown;
  }
  if (short_read) stopped_ = true;
  return status;
}

IOStatus InputStream::EndOfFile(bool& at_end) {
  at_end = true;
  if (!file.is_open()) return kStreamNotOpen;
  // Bytes fed to lines_ may still be unread although pos_ has reached end_.
  if (lines_.empty() && pos_ == end_) {
    if (IOStatus status = Fill()) return status;
  }
  at_end = lines_.empty() && pos_ == end_;
  return 0;
}

IOStatus InputStream::ReadLine(LineText& line, LineFacts& facts) {
  LinePiece piece;
  IOStatus status = NextPiece(RunLines::kNone, {}, {}, piece);
  line.assign(piece.bytes);
  facts = LineFacts{piece.cut, piece.ending};
  return status;
}

IOStatus InputStream::NextPiece(RunLines runs, std::string_view word, std::string_view lead,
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
      // Only now can lines_ give out a last line that has no line end.
      lines_.End();
    } else if (IOStatus status = Fill()) {
      return status;
    }
  }
}

IOStatus InputStream::ReadBlock(std::string_view& block) {
  block = {};
  if (!file.is_open()) return kStreamNotOpen;
  if (pos_ == end_) {
    if (IOStatus status = Fill()) return status;
  }
  // The view lasts until the next Fill; an empty block with status 0 means the end.
  block = std::string_view(buffer_.get() + pos_, end_ - pos_);
  pos_ = end_;
  return 0;
}

bool InputStream::TextAfterCtrlZ() {
  // One more byte decides, and the answer is kept because this read moves the file on. A failed
  // read counts as no text.
  if (ctrl_z_ == AfterCtrlZ::kUnknown) {
    char next;
    std::size_t got = 0;
    ctrl_z_ = platform::Read(file, &next, 1, got) == 0 && got == 1 ? AfterCtrlZ::kText
                                                                   : AfterCtrlZ::kNothing;
  }
  return ctrl_z_ == AfterCtrlZ::kText;
}

IOStatus InputStream::Close() {
  // Cleared even when no file is open, so Open and Adopt start afresh.
  pos_ = end_ = 0;
  stopped_ = false;
  ctrl_z_ = AfterCtrlZ::kNothing;
  lines_.Reset();
  if (!file.is_open()) return kStreamNotOpen;
  return platform::Close(file);
}
