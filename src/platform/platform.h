// The thin layer over the operating system: handles, files, the directory search and the end
// of the process. It is the only code that calls the system. Paths come in as DOS paths (upper
// case, "\" or "/" between directories, an optional drive prefix) and are looked up on the host
// without regard to case; every failure comes back as the DOS error number for the same fault.
#ifndef SHAR_PLATFORM_PLATFORM_H_
#define SHAR_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// 0 for success, otherwise a DOS error number.
using Status = int;

constexpr Status kFileNotFound = 2;
constexpr Status kPathNotFound = 3;
constexpr Status kTooManyOpenFiles = 4;
constexpr Status kAccessDenied = 5;
constexpr Status kWriteFault = 29;
constexpr Status kReadFault = 30;
constexpr Status kGeneralFailure = 31;
constexpr Status kDiskFull = 101;

// The attribute mask of the file selection: read-only (1) plus archive (32) files, which on
// the host means regular files and links to them.
constexpr unsigned kNormalFiles = 33;

// An open file handle, or none.
struct File {
  int fd = -1;
  bool is_open() const { return fd >= 0; }
};

File StandardOutput();

// Makes the process safe to run however it was started: each of handles 0, 1 and 2 that is
// closed is opened on the null device, so no file opened later takes its place, and a write
// past the file-size limit fails as a full disk does instead of ending the process.
void PrepareProcess();

// Whether the handle is a terminal.
bool IsTerminal(File file);

// Writes `bytes` to handle 2 in one raw write; the result is ignored.
void WriteStandardError(std::string_view bytes);

// Opens an existing file, named by a host path, for reading. The open never waits (for a FIFO's
// writer, say), and what is not a regular file once opened is refused with kAccessDenied.
Status OpenForReading(const std::string& host_path, File& file);
// Reads up to `capacity` bytes; `got` is 0 at the end of the file.
Status Read(File file, char* buffer, std::size_t capacity, std::size_t& got);
// Writes all of `bytes`; a write that stores fewer bytes fails with kDiskFull.
Status WriteAll(File file, std::string_view bytes);
// Closes the handle and marks it closed; closing a closed handle fails.
Status Close(File& file);

// Whether the handle is a regular file written without appending, so that what was written
// from `offset`, where it stands now, can be written again.
bool RewritableAt(File file, std::uint64_t& offset);
// Cuts the file to `offset` bytes and moves the handle there.
Status TruncateAt(File file, std::uint64_t offset);

// Ends the process with `status`.
[[noreturn]] void EndProcess(int status);
#ifdef SHAR_FUZZING
// What EndProcess throws in the fuzzing build, for the fuzz target to catch.
struct ProcessEnd {
  int status;
};
#endif

// One file found by the directory search.
struct SearchResult {
  std::uint64_t size = 0;
  std::string name;       // as the file system stores it
  std::string host_path;  // the directory the search resolved, then the name
};

// The state of one directory search: the matches, in byte order of their names.
struct DirectorySearch {
  std::string host_directory;
  std::vector<SearchResult> matches;
  std::size_t next = 0;
};

// Starts a search for `pattern`, a DOS path whose last component may hold "*" and "?"; fills
// `result` with the first match and answers 0, or answers kFileNotFound when there is none.
// A drive prefix names the current directory, a leading "\" or "/" the root, and every
// directory is looked up without regard to case.
Status SearchFirst(std::string_view pattern, unsigned mask, DirectorySearch& search,
                   SearchResult& result);
// Fills `result` with the next match and answers 0, or answers kFileNotFound.
Status SearchNext(DirectorySearch& search, SearchResult& result);

// Whether the name part `disk`, the way the file system stores it, matches the DOS wildcard
// pattern `pattern` (upper case, "*" and "?" in either half of a NAME.EXT form).
bool WildcardMatch(std::string_view pattern, std::string_view disk);

// The current directory, where extract mode creates its member files. It remembers the names
// the directory holds so that looking a name up without regard to case costs no scan of the
// whole directory per file; it reads the directory again whenever the directory has changed
// behind its back.
struct WorkingDirectory {
  bool loaded = false;
  std::int64_t changed_sec = 0;
  std::int64_t changed_nsec = 0;
  std::uint64_t inode = 0;
  // UpperText of a stored name, then the smallest stored name with that form.
  std::unordered_map<std::string, std::string> folded;
  // The name that the last existence test found absent right after looking at the directory:
  // its creation, which comes next, needs no second look.
  std::string absent;
};

// Whether the member file `name` (a DOS name without directory) exists, is no directory, and
// this process may read and write it: where opening it for reading and writing would succeed.
// Nothing is opened, and a link is followed only to look at its target.
bool CanReadAndWrite(WorkingDirectory& directory, std::string_view name);
// Creates the member file `name` for writing; never opens, truncates or follows anything that
// already exists under that name.
Status CreateExclusive(WorkingDirectory& directory, std::string_view name, File& file);

}  // namespace platform

#endif  // SHAR_PLATFORM_PLATFORM_H_
