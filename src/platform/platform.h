// The thin layer over the operating system: the command line, handles, files, directory
// listings and the end of the process. It is the only code that calls the system and knows
// nothing of the program above it: paths come in as host paths, holding no NUL byte, and
// every failure comes back as the DOS error number for the same fault. One file implements
// it for each system: platform_posix.cc, platform_win32.cc.
#ifndef SHAR_PLATFORM_PLATFORM_H_
#define SHAR_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// 0 for success, otherwise a DOS error number.
using Status = int;

constexpr Status kFileNotFound = 2;
constexpr Status kPathNotFound = 3;
constexpr Status kTooManyOpenFiles = 4;
constexpr Status kAccessDenied = 5;
constexpr Status kInvalidHandle = 6;
constexpr Status kWriteFault = 29;
constexpr Status kReadFault = 30;
constexpr Status kGeneralFailure = 31;
constexpr Status kDiskFull = 101;
// The runtime's own number for memory that ran out.
constexpr Status kOutOfMemory = 203;

// An open handle, or none; what it holds is the system's own.
struct File {
  std::intptr_t handle = -1;
  bool is_open() const { return handle != -1; }
};

// The process.

// The arguments the program was started with, without its own name, as the bytes a DOS
// program sees (on Windows, in the console's code page): the first `first.size()` of them go
// into `first`, and `count` is how many there are in all. It throws nothing, for the runtime
// may have no memory yet to throw with; kOutOfMemory where memory is short for them. They
// stay while the process runs.
Status Arguments(int argc, char** argv, std::span<std::string_view> first, std::size_t& count);
// Makes the process safe to run however it was started: a standard handle that is closed is
// opened on the null device, so that no file opened later takes its place, and a write past
// a file-size limit fails as a full disk does instead of ending the process. Answers whether
// standard output was closed: what it is given then goes nowhere.
bool PrepareProcess();
// Ends the process with `status`.
[[noreturn]] void EndProcess(int status);
// How many processors this process may run on.
unsigned ProcessorsForThisProcess();
// While one lives, threads started are started with the end signals (SIGINT, SIGTERM,
// SIGHUP) blocked, so that those come to the program's own thread alone.
class EndSignalsBlockedForNewThreads {
 public:
  EndSignalsBlockedForNewThreads();
  ~EndSignalsBlockedForNewThreads();
  EndSignalsBlockedForNewThreads(const EndSignalsBlockedForNewThreads&) = delete;
  EndSignalsBlockedForNewThreads& operator=(const EndSignalsBlockedForNewThreads&) = delete;

 private:
  unsigned char saved_[128];  // the signal mask before, as the system keeps it
};
// The value of the environment variable `name`, or empty; it takes no memory, and stays while
// the environment does.
std::string_view Setting(const char* name);
#ifdef SHAR_FUZZING
// What EndProcess throws in the fuzzing build, for the fuzz target to catch.
struct ProcessEnd {
  int status;
};
#endif

// Handles and files.

File StandardOutput();
File StandardError();
// Whether the handle is a terminal (a console).
bool IsTerminal(File file);
// Writes `bytes` to the standard error handle in one raw write; the result is ignored.
void WriteStandardError(std::string_view bytes);

// What tells that an open file changed: its size, and the times of its last write and of its
// last change of any kind, to the nanosecond where the system keeps them so.
struct FileVersion {
  std::uint64_t size = 0;
  std::int64_t written[2] = {};
  std::int64_t changed[2] = {};
  bool operator==(const FileVersion&) const = default;
};

// Opens an existing file for reading. The open never waits (for a FIFO's writer, say), and
// what is not a regular file once opened is refused with kAccessDenied. `version`, unless null,
// is then the file's as it was opened.
Status OpenForReading(const std::string& host_path, File& file, FileVersion* version = nullptr);
// Reads up to `capacity` bytes; `got` is 0 at the end of the file.
Status Read(File file, char* buffer, std::size_t capacity, std::size_t& got);
// Reads up to `capacity` bytes from `offset` on; several threads may read one handle so, and a
// handle read so is read no other way. `got` is 0 at the end of the file.
Status ReadAt(File file, std::uint64_t offset, char* buffer, std::size_t capacity,
              std::size_t& got);
// Writes all of `bytes`; a write that stores fewer bytes fails with kDiskFull.
Status WriteAll(File file, std::string_view bytes);
// Writes all of `pieces`, one after another, in as few calls as the system allows; fails as
// WriteAll does.
Status WriteAll(File file, std::span<const std::string_view> pieces);
// Closes the handle and marks it closed; closing a closed handle fails.
Status Close(File& file);
// Makes the next Read of the handle start at the file's first byte.
Status Rewind(File file);
// Where the next write to the handle goes in its file, or 0 where it has no place (a pipe).
std::uint64_t Position(File file);
// Makes room, while the program has one thread, to hold up to `wanted` more handles open at
// once beside those open now and `kept_back` more that the rest of the run may open; answers
// how many it may hold.
std::size_t ReserveHandles(std::size_t wanted, std::size_t kept_back);

// An open handle and the duty to close it: one owner at a time, moved and never copied. The
// handle is closed when its owner drops it or ends.
class OwnedFile {
 public:
  OwnedFile() = default;
  explicit OwnedFile(File file) : file_(file) {}
  OwnedFile(OwnedFile&& other) noexcept : file_(other.Release()) {}
  OwnedFile& operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
      Drop();
      file_ = other.Release();
    }
    return *this;
  }
  ~OwnedFile() { Drop(); }

  File get() const { return file_; }
  bool is_open() const { return file_.is_open(); }
  // Hands the handle to a new owner, which closes it.
  File Release() {
    File file = file_;
    file_ = File{};
    return file;
  }
  // Closes the handle, if there is one; a failed close loses nothing that was only read.
  void Drop() {
    if (file_.is_open()) Close(file_);
  }

 private:
  File file_;
};

// Which file on disk a path or handle leads to.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool device_known = true;  // Wine cannot tell the volume of a handle it was given
};
// Whether two identities are of one file: two names of one file, links and hard links
// included, are.
bool SameFile(const FileIdentity& a, const FileIdentity& b);
// Answers false when the handle writes to no file on disk (a pipe, a terminal, a device).
bool IdentifyFile(File file, FileIdentity& identity);

// Answers false where the handle's file cannot be looked at.
bool VersionOf(File file, FileVersion& version);

// Creates a file for writing; never opens, truncates or follows anything that already exists
// under that path, a link included, dangling or not. A create that a signal interrupts is
// made again. Where it fails, `name_fault` tells whether for what the name itself meets (it
// exists, is no file this process may make, or cannot be held where it is: 5 or 3, and the
// like) or for what the machine ran short of or failed at (too many open files 4, a full disk
// 101, no memory 203, any other fault 31).
Status CreateExclusive(const std::string& host_path, File& file, bool& name_fault);
// Whether opening the file for reading and writing would succeed: it exists, is no directory,
// and this process may read and write it. Nothing is opened; a link is only looked through.
bool CanReadAndWrite(const std::string& host_path);

// Directories.

// Where a path starts on the host: `drive` is its drive letter or 0, `rooted` whether it
// starts at a root directory. Without drives, every drive is the current directory's.
std::string PathBase(char drive, bool rooted);
// `name` in `directory`.
std::string JoinPath(const std::string& directory, std::string_view name);
// Whether anything exists under the path, a link included, dangling or not.
bool Exists(const std::string& host_path);
// The names `host_directory` holds, "." and ".." left out, in the system's order, each ended
// by a NUL byte (which no name holds). Answers kFileNotFound where there is no directory to
// read under that path, kAccessDenied where this process may not read it, kTooManyOpenFiles
// or kOutOfMemory where the system is short of handles or memory to read it, and kReadFault
// for any other fault, the reading breaking off included: then what `names` holds is not all.
Status ListNames(const std::string& host_directory, std::string& names);

// What the directory search sees of an entry, through a link.
struct EntryFacts {
  enum Kind { kFile, kDirectory, kOther } kind = kOther;  // kOther: a device, FIFO, socket
  bool hidden = false;                                    // by the system's own mark
  bool system = false;
  std::uint64_t size = 0;
  FileIdentity identity;
};
// Answers false when nothing is there, a dangling link included.
bool Describe(const std::string& host_path, EntryFacts& facts);

// Changes whenever the current directory gains or loses a name.
struct DirectoryStamp {
  std::int64_t parts[3] = {};
  bool operator==(const DirectoryStamp&) const = default;
};
// Answers 0, or why the current directory cannot be looked at: kAccessDenied, kOutOfMemory or
// kReadFault.
Status StampCurrentDirectory(DirectoryStamp& stamp);

// The end of a run that is making a file.
//
// A file the run made and has not finished is marked: if the run ends before the mark is taken
// off, by the fatal report (RemoveUnfinished) or by an end signal (SIGINT, SIGTERM or SIGHUP;
// on Windows Ctrl-C, Ctrl-Break or the console closing), the file is removed, if it is still
// the one made, and `removed` is written on the standard error handle; if it cannot be
// removed, `kept` is. The run then ends as it would have; a signal that was ignored when the
// program started stays ignored. One file is marked at a time, and nothing is allocated to
// remove it.

// While one lives, an end signal waits, and takes effect when the last one goes: a file is
// made and marked, or closed and unmarked, as one step.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};
// Marks `file`, just made at `host_path` by CreateExclusive, as unfinished; the two lines are
// kept as far as their room allows (a few hundred bytes each).
void MarkUnfinished(File file, const std::string& host_path, std::string_view removed,
                    std::string_view kept);
// The marked file is finished: nothing is removed any more.
void MarkFinished();
// Removes the marked file, if there is one, and writes its line.
void RemoveUnfinished();

}  // namespace platform

#endif  // SHAR_PLATFORM_PLATFORM_H_
