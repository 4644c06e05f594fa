// How text leaves and enters the program: messages on the standard error handle, buffered
// text streams that read and write lines by the DOS rules (carriage return + line feed,
// Ctrl-Z, 255 characters), and StrictIO, which ends the run when a marked operation fails.
#ifndef SHAR_TEXT_TEXT_LINES_H_
#define SHAR_TEXT_TEXT_LINES_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/bounded_text.h"

// 0 for success, otherwise the error number of the failed operation.
using IOStatus = platform::Status;

constexpr IOStatus kStreamNotOpen = 103;
constexpr IOStatus kOutOfMemory = 203;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kStreamBuffer = 64 * 1024;  // bytes a stream reads or writes at a time
constexpr char kCtrlZ = 26;

// Writes `text` to the standard error handle at once, unbuffered; a failure is ignored.
void WriteMessage(std::string_view text);

// A file opened for reading lines.
struct InputText {
  InputText();

  // Opens the file named by a host path; a stream still open is closed first.
  IOStatus Open(const std::string& host_path);
  // Whether no byte is left or the next byte is Ctrl-Z (which is never consumed).
  IOStatus EndOfFile(bool& at_end);
  // Takes characters up to the next carriage return or Ctrl-Z, at most 255, then discards the
  // rest of the line up to and including its carriage return and a line feed right after it.
  IOStatus ReadLine(LineText& line);
  // Takes the bytes that lines would next be read from, as many as the buffer holds: up to
  // the first Ctrl-Z, and empty at the end.
  IOStatus ReadBlock(std::string_view& block);
  IOStatus Close();

  platform::File file;

 private:
  IOStatus Fill();
  // Discards a line feed that comes next.
  IOStatus SkipLineFeed();
  // Discards up to and including the next carriage return and a line feed right after it.
  IOStatus SkipRest();

  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;   // the buffer's bytes end here, or at the first Ctrl-Z
  bool stopped_ = false;  // the file gave its last byte, or a Ctrl-Z: read no more
};

// A file or standard output written through a buffer.
struct OutputText {
  OutputText();

  void Attach(platform::File target);
  IOStatus WriteText(std::string_view text);
  // The text, then a carriage return and a line feed.
  IOStatus WriteLine(std::string_view text);
  IOStatus Flush();
  // Closes the handle. Bytes not yet flushed are dropped: flush first.
  IOStatus Close();
  bool is_open() const { return file.is_open(); }

  platform::File file;

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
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
  kProbeClose,
  kMemberWrite,
  kMemberFlush,
};

// "SSSS:OOOO", the fixed location of `site` in the fatal report.
std::string SiteLocation(Site site);

// Ends the run if `status` is not 0: standard output is flushed, the report
// "Runtime error NNN at SSSS:OOOO." goes to standard output (to the standard error handle if
// standard output cannot take it), and the process ends with `status`.
void StrictIO(OutputText& standard_output, IOStatus status, Site site);
[[noreturn]] void FatalError(OutputText& standard_output, IOStatus status, Site site);

#endif  // SHAR_TEXT_TEXT_LINES_H_
