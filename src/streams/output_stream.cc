#include "streams/output_stream.h"

#include <algorithm>
#include <cstring>

IOStatus OutputStream::Attach(platform::File target) {
  file = platform::File{};
  used_ = 0;
  if (!buffer_) buffer_ = TakeBytes(kStreamBuffer);
  if (!buffer_) return kOutOfMemory;
  file = target;
  return 0;
}

// A full buffer goes out at once, so that the writes are few and fall on whole buffers of the
// stream, which the system takes fastest, however the stream was cut into texts. (Writing a
// long text from where it stands instead measures slower: the system pays more for each
// further write than the copy here costs.)
IOStatus OutputStream::WriteText(std::string_view text) {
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

IOStatus OutputStream::WriteLine(std::string_view text) {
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
IOStatus OutputStream::WriteDosLines(std::string_view lines) {
  if (!file.is_open()) return kStreamNotOpen;
  // Small enough to stand on the stack, large enough that the writes aside are few.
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
IOStatus OutputStream::WriteWithoutLeads(std::string_view lines, std::size_t lead) {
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

IOStatus OutputStream::Flush() {
  if (!file.is_open()) return kStreamNotOpen;
  if (used_ == 0) return 0;
  std::size_t pending = used_;
  used_ = 0;
  return WriteOut(std::string_view(buffer_.get(), pending));
}

IOStatus OutputStream::WriteOut(std::string_view bytes) {
  if (refused_ != 0) return refused_;
  return platform::WriteAll(file, bytes);
}

IOStatus OutputStream::Close() {
  used_ = 0;
  if (!file.is_open()) return kStreamNotOpen;
  return platform::Close(file);
}
