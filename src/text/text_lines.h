// How text leaves and enters the program: messages on the standard error handle, buffered
// streams that read files as lines by the line rules and write text, and StrictIO, which
// ends the run when a marked operation fails.
#ifndef SHAR_TEXT_TEXT_LINES_H_
#define SHAR_TEXT_TEXT_LINES_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/bounded_text.h"
#include "text/line_splitter.h"

// 0 for success, otherwise the error number of the failed operation.
using IOStatus = platform::Status;

constexpr IOStatus kStreamNotOpen = 103;
constexpr IOStatus kOutOfMemory = 203;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kStreamBuffer = 512 * 1024;  // bytes a stream reads or writes at a time
constexpr char kCtrlZ = 26;

// What every warning starts with.
constexpr std::string_view kWarning = "shar:  WARNING!  ";

// Writes `text` to the standard error handle at once, unbuffered; a failure is ignored.
void WriteMessage(std::string_view text);

// What reading a line found besides its text.
struct LineFacts {
  bool cut = false;  // longer than 255 characters: the rest up to its end was passed over
  LineEnding ending = LineEnding::kTextEnd;
};

// A file opened for reading, as lines or as the blocks they are read from.
struct InputText {
  InputText();

  // Opens the file named by a host path; a stream still open is closed first.
  IOStatus Open(const std::string& host_path);
  // Reads the open file `open` from its start, as if it had just been opened.
  IOStatus Adopt(platform::File open);
  // Whether no byte is left or the next byte is Ctrl-Z (which is never consumed).
  IOStatus EndOfFile(bool& at_end);
  // The next line by the line rules: at most 255 characters of it, up to the next carriage
  // return, line feed or Ctrl-Z; the rest of the line up to and including its end, a line
  // feed or a carriage return and a line feed right after it, is passed over.
  IOStatus ReadLine(LineText& line, LineFacts& facts);
  // The next line, or a run of lines that `runs` lets through, each starting with `lead` and
  // none equal to `word`; kNone at the end of the text.
  IOStatus NextPiece(RunLines runs, std::string_view word, std::string_view lead, LinePiece& piece);
  // Takes the bytes that lines would next be read from, as many as the buffer holds: up to
  // the first Ctrl-Z, and empty at the end.
  IOStatus ReadBlock(std::string_view& block);
  // Whether the bytes the last ReadBlock gave are the last of the text.
  bool at_last_bytes() const { return stopped_; }
  // Once the text has ended: whether it ended at a Ctrl-Z that more bytes follow. Reads one
  // byte past a Ctrl-Z that ended a read; a failure of that read counts as no more bytes.
  bool TextAfterCtrlZ();
  IOStatus Close();

  platform::File file;

 private:
  IOStatus Fill();

  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;   // the buffer's bytes up to here are handed on
  std::size_t end_ = 0;   // the buffer's bytes end here, or at the first Ctrl-Z
  bool stopped_ = false;  // the file gave its last byte, or a Ctrl-Z: read no more
  // What followed the Ctrl-Z that stopped the reading, if one did.
  enum class AfterCtrlZ { kNothing, kText, kUnknown };  // kUnknown: it was a full read's last byte
  AfterCtrlZ ctrl_z_ = AfterCtrlZ::kNothing;
  LineSplitter lines_{false};
};

// The end a member line is written with in extract mode: the bare line feed it had, or else a
// carriage return and a line feed.
constexpr std::string_view WrittenEnd(LineEnding ending) {
  return ending == LineEnding::kFeed ? "\n" : kLineEnd;
}

// A file or standard output written through a buffer.
struct OutputText {
  OutputText();

  void Attach(platform::File target);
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

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  IOStatus refused_ = 0;
};

// Every operation whose failure ends the run; each has its own place in the fatal report.
enum class Site {
  kUsageLine,
  kFinalFlush,
  kListMemory,
  kHeaderText,
  kContentsLine,
  kCreationLine,
  kMemberOpen,
  kMemberCommand,
  kMemberEndOfFile,
  kBodyLine,
  kMemberEnd,
  kTrailerLine,
  kArchiveOpen,
  kArchiveEndOfFile,
  kArchiveRead,
  kArchiveClose,
  kMemberWrite,
  kMemberFlush,
};

// "SSSS:OOOO", the fixed location of `site` in the fatal report.
std::string SiteLocation(Site site);

// Ends the run if `status` is not 0: standard output is flushed, the report
// "Runtime error NNN at SSSS:OOOO." goes to standard output and, unless standard output is a
// terminal that took it, to the standard error handle; the process ends with `status`.
void StrictIO(OutputText& standard_output, IOStatus status, Site site);
[[noreturn]] void FatalError(OutputText& standard_output, IOStatus status, Site site);

#endif  // SHAR_TEXT_TEXT_LINES_H_
