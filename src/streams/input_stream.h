// The input stream: a file opened for reading, as lines by the line rules or as the blocks
// they are read from, which ends at its first Ctrl-Z.
#ifndef SHAR_STREAMS_INPUT_STREAM_H_
#define SHAR_STREAMS_INPUT_STREAM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lines/line_splitter.h"
#include "platform/platform.h"
#include "streams/output_stream.h"
#include "streams/streams.h"
#include "text/bounded_text.h"

// What reading a line found besides its text.
struct LineFacts {
  bool cut = false;  // longer than 255 characters: the rest up to its end was passed over
  LineEnding ending = LineEnding::kTextEnd;
};

// A file opened for reading, as lines or as the blocks they are read from. It reads into a few
// blocks in turn, so that bytes handed on stay where they are while the next block is read.
struct InputStream {
  // Takes the blocks the stream reads into, unless it has them: kOutOfMemory when there is no
  // memory even for one. Open and Adopt take them too.
  IOStatus Reserve();
  // Opens the file named by a host path; a stream still open is closed first.
  IOStatus Open(const std::string& host_path);
  // Reads the open file `open`, which the stream then owns, from its start, as if it had just
  // been opened.
  IOStatus Adopt(platform::OwnedFile&& open);
  // Whether no byte is left or the next byte is a Ctrl-Z (which is never consumed).
  IOStatus EndOfFile(bool& at_end);
  // The next line by the line rules: at most 255 characters of it, up to the next carriage
  // return, line feed or Ctrl-Z; the rest of the line up to and including its end, a line
  // feed or a carriage return and a line feed right after it, is passed over.
  IOStatus ReadLine(LineText& line, LineFacts& facts);
  // The next line, or a run of lines that `runs` lets through, each starting with `lead` and
  // none equal to `word`; kNone at the end of the text.
  IOStatus NextPiece(RunLines runs, std::string_view word, std::string_view lead, LinePiece& piece);
  // Takes the bytes that lines would next be read from, as many as a block holds, and empty
  // at the end; whoever takes them ends the text at its first Ctrl-Z.
  IOStatus ReadBlock(std::string_view& block);
  // Once a Ctrl-Z has ended the text: whether the file goes on after it. `followed`: bytes
  // read after it follow it; otherwise one more byte is read, unless the last read was the
  // file's last; a failure of that read counts as no more bytes.
  bool TextAfterCtrlZ(bool followed);
  IOStatus Close();
  // Whether the file is the one the stream started reading, as it was opened or adopted: the
  // same size and times now, and read to that size (or no further, where a Ctrl-Z ended it).
  bool ReadAsStarted() const;
  // The blocks' room: bytes handed out from within it may be lent to `out` (LendTo).
  std::string_view blocks() const;
  // From now on `out` may write bytes this stream handed out from where they stand: a block is
  // read into again only once `out` has written what it took before the block was done with.
  void LendTo(OutputStream* out) { lent_to_ = out; }

  platform::File file;

 private:
  static constexpr std::size_t kBlocks = 4;
  IOStatus Fill();
  char* Block(std::size_t k) const { return buffer_.get() + k * kStreamBuffer; }

  Bytes buffer_;
  std::size_t block_count_ = 0;
  std::size_t block_ = 0;  // the block read into last
  // Where what lent_to_ was lent ended once a block was done with, and when the block read
  // last was read into.
  std::array<std::uint64_t, kBlocks> done_at_{};
  std::uint64_t lent_before_ = 0;
  OutputStream* lent_to_ = nullptr;
  std::size_t pos_ = 0;            // the block's bytes up to here are handed on
  std::size_t end_ = 0;            // the block's bytes end here
  bool stopped_ = false;           // the file gave its last byte: read no more
  std::uint64_t bytes_read_ = 0;   // since the file was opened or adopted
  platform::FileVersion started_;  // the file's when it was, where `versioned_`
  bool versioned_ = false;
  LineSplitter lines_{NulBytes::kKept};
};

#endif  // SHAR_STREAMS_INPUT_STREAM_H_
