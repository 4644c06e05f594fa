#include "streams/input_stream.h"

#include "lines/line_rules.h"

IOStatus InputStream::Reserve() {
  if (!buffer_) {
    buffer_ = TakeBytes(kBlocks * kStreamBuffer);
    block_count_ = kBlocks;
  }
  if (!buffer_) {
    buffer_ = TakeBytes(kStreamBuffer);
    block_count_ = 1;
  }
  return buffer_ ? 0 : kOutOfMemory;
}

std::string_view InputStream::blocks() const {
  return buffer_ ? std::string_view(buffer_.get(), block_count_ * kStreamBuffer)
                 : std::string_view();
}

IOStatus InputStream::Open(const std::string& host_path) {
  Close();
  if (IOStatus status = Reserve()) return status;
  IOStatus status = platform::OpenForReading(host_path, file, &started_);
  versioned_ = status == 0;
  return status;
}

IOStatus InputStream::Adopt(platform::OwnedFile&& open) {
  Close();
  file = open.Release();
  if (IOStatus status = Reserve()) return status;
  IOStatus status = platform::Rewind(file);
  versioned_ = status == 0 && platform::VersionOf(file, started_);
  return status;
}

bool InputStream::ReadAsStarted() const {
  platform::FileVersion now;
  if (!versioned_ || !platform::VersionOf(file, now) || now != started_) return false;
  return stopped_ ? bytes_read_ == started_.size : bytes_read_ <= started_.size;
}

// Only regular files are read, and a short read of one is its end: no read is made to find
// what that one told. Where bytes of the block were lent, the read goes into the next block,
// once what was lent of that one is written; else into the same, which stays in the cache.
IOStatus InputStream::Fill() {
  pos_ = end_ = 0;
  if (stopped_) return 0;
  if (lent_to_ != nullptr && lent_to_->lent_end() != lent_before_) {
    done_at_[block_] = lent_to_->lent_end();
    block_ = (block_ + 1) % block_count_;
    lent_to_->WaitWritten(done_at_[block_]);
  }
  if (lent_to_ != nullptr) lent_before_ = lent_to_->lent_end();
  std::size_t got = 0;
  IOStatus status = platform::Read(file, Block(block_), kStreamBuffer, got);
  end_ = got;
  bytes_read_ += got;
  stopped_ = status == 0 && got < kStreamBuffer;
  return status;
}

// The splitter finds the Ctrl-Z that ends the text, so that no byte is looked at twice;
// nothing after it is read.
IOStatus InputStream::EndOfFile(bool& at_end) {
  at_end = true;
  if (!file.is_open()) return kStreamNotOpen;
  if (lines_.ended_at_ctrl_z() || lines_.at_ctrl_z()) return 0;
  if (!lines_.empty()) {
    at_end = false;
    return 0;
  }
  if (pos_ == end_) {
    if (IOStatus status = Fill()) return status;
  }
  at_end = pos_ == end_ || Block(block_)[pos_] == kCtrlZ;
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
      lines_.Feed(std::string_view(Block(block_) + pos_, end_ - pos_));
      pos_ = end_;
    } else if (stopped_) {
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
  block = std::string_view(Block(block_) + pos_, end_ - pos_);
  pos_ = end_;
  return 0;
}

bool InputStream::TextAfterCtrlZ(bool followed) {
  if (followed) return true;
  if (stopped_ || !file.is_open()) return false;
  char next;
  std::size_t got = 0;
  const bool more = platform::Read(file, &next, 1, got) == 0 && got == 1;
  bytes_read_ += got;
  return more;
}

IOStatus InputStream::Close() {
  pos_ = end_ = 0;
  stopped_ = false;
  bytes_read_ = 0;
  versioned_ = false;
  lines_.Reset();
  if (!file.is_open()) return kStreamNotOpen;
  return platform::Close(file);
}
