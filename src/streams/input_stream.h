// The input stream: a file opened for reading, as lines by the line rules or as the blocks
// they are read from, which ends at its first Ctrl-Z.
#ifndef SHAR_STREAMS_INPUT_STREAM_H_
#define SHAR_STREAMS_INPUT_STREAM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lines/line_splitter.h"
#include "platform/platform.h"
#include "streams/streams.h"
#include "text/bounded_text.h"

// What reading a line found besides its text.
struct LineFacts {
  bool cut = false;  // longer than 255 characters: the rest up to its end was passed over
  LineEnding ending = LineEnding::kTextEnd;
};

// A file opened for reading, as lines or as the blocks they are read from.
struct InputStream {
  // Takes the buffer the stream reads through, unless it has it: kOutOfMemory when there is
  // no memory for it. Open and Adopt take it too.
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
  // Takes the bytes that lines would next be read from, as many as the buffer holds, and empty
  // at the end; whoever takes them ends the text at its first Ctrl-Z.
  IOStatus ReadBlock(std::string_view& block);
  // Once a Ctrl-Z has ended the text: whether the file goes on after it. `followed`: bytes
  // read after it follow it; otherwise one more byte is read, unless the last read was the
  // file's last; a failure of that read counts as no more bytes.
  bool TextAfterCtrlZ(bool followed);
  IOStatus Close();
  // The bytes read from the file since it was opened or adopted, and whether a read met its
  // end.
  std::uint64_t bytes_read() const { return bytes_read_; }
  bool read_to_end() const { return stopped_; }

  platform::File file;

 private:
  IOStatus Fill();

  Bytes buffer_;
  std::size_t pos_ = 0;   // the buffer's bytes up to here are handed on
  std::size_t end_ = 0;   // the buffer's bytes end here
  bool stopped_ = false;  // the file gave its last byte: read no more
  std::uint64_t bytes_read_ = 0;
  LineSplitter lines_{NulBytes::kKept};
};

#endif  // SHAR_STREAMS_INPUT_STREAM_H_
