// The output stream: a file or standard output written through a buffer.
#ifndef SHAR_STREAMS_OUTPUT_STREAM_H_
#define SHAR_STREAMS_OUTPUT_STREAM_H_

#include <memory>
#include <string_view>

#include "lines/line_splitter.h"
#include "platform/platform.h"
#include "streams/streams.h"
#include "text/messages.h"

// The end a member line is written with in extract mode: the bare line feed it had, or else a
// carriage return and a line feed.
constexpr std::string_view WrittenEnd(LineEnding ending) {
  return ending == LineEnding::kFeed ? "\n" : kLineEnd;
}

// A file or standard output written through a buffer.
struct OutputStream {
  // Writes go to `target` from now on, through the stream's buffer, which it takes on its
  // first attach: kOutOfMemory, and attached to nothing, when there is no memory for it.
  IOStatus Attach(platform::File target);
  IOStatus WriteText(std::string_view text);
  // The text, then a carriage return and a line feed.
  IOStatus WriteLine(std::string_view text);
  // Whole lines, each ended by a carriage return and a line feed or by a bare line feed, with
  // a carriage return put before each bare line feed.
  IOStatus WriteDosLines(std::string_view lines);
  // Whole lines, each ended by a line feed and without its first `lead` bytes.
  IOStatus WriteWithoutLeads(std::string_view lines, std::size_t lead);
  IOStatus Flush();
  // From now on every write-out of the buffer fails with `status` and drops its bytes.
  void RefuseWrites(IOStatus status) { refused_ = status; }
  // Closes the handle. Bytes not yet flushed are dropped: flush first.
  IOStatus Close();
  bool is_open() const { return file.is_open(); }

  platform::File file;

 private:
  // Writes `bytes` to the handle, unless writes are refused.
  IOStatus WriteOut(std::string_view bytes);

  Bytes buffer_;
  std::size_t used_ = 0;
  IOStatus refused_ = 0;
};

#endif  // SHAR_STREAMS_OUTPUT_STREAM_H_
