// The DOS rules for names over the host's directories: paths found without regard to case,
// and wildcard searches.
#ifndef SHAR_FILELIST_DOS_NAMES_H_
#define SHAR_FILELIST_DOS_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// One file found by the directory search.
struct SearchResult {
  std::uint64_t size = 0;
  std::string name;       // as the file system stores it
  std::string host_path;  // the directory the search resolved, then the name
  bool left_out = false;  // the file the search was asked to leave out
};

// A file the directory search matched, in 12 bytes: its name stands in the listing of its
// directory. The file list keeps it as its entry.
struct FileEntry {
  // The largest size kept; a larger file is kept as that large, which no more than the plan
  // of its first reading goes by (its copy reads it to its end).
  static constexpr std::uint64_t kLargestSize = (std::uint64_t{1} << 40) - 1;

  std::uint32_t name_at = 0;  // where the name starts in the listing
  std::uint32_t size_low = 0;
  std::uint16_t name_size = 0;
  std::uint8_t size_high = 0;
  std::uint8_t argument : 7 = 0;  // the file list's: its directory for the argument that matched
  std::uint8_t left_out : 1 = 0;  // the search's: the file it was asked to leave out

  std::uint64_t size() const { return std::uint64_t{size_high} << 32 | size_low; }
  void set_size(std::uint64_t size) {
    size = size < kLargestSize ? size : kLargestSize;
    size_low = static_cast<std::uint32_t>(size);
    size_high = static_cast<std::uint8_t>(size >> 32);
  }
};
static_assert(sizeof(FileEntry) == 12, "an entry in 12 bytes");

// The state of one directory search: the directory's listing, and the matches in byte order
// of their names.
struct DirectorySearch {
  std::string host_directory;
  std::string names;  // every name the directory holds, each ended by a NUL byte
  std::vector<FileEntry> matches;
  std::size_t next = 0;
};

// Lists what `pattern`, a DOS path whose last component may hold "*" and "?", matches into
// `search` and answers 0, or kFileNotFound when there is no match, also where a directory is
// not there or this process may not read it. Where a directory cannot be listed for want of
// handles or memory, or for any other fault, it answers that fault instead, which is no
// missing file. A match that is the file `leave_out` (unless null) is marked so.
// A drive prefix names that drive (on a system without drives, the current directory), a
// leading "\" or "/" the root, and every directory is looked up without regard to case.
// The search delivers what the DOS attribute mask 33 does: ordinary files, read-only or not,
// never hidden or system files, directories or devices.
platform::Status ListMatches(std::string_view pattern, DirectorySearch& search,
                             const platform::FileIdentity* leave_out = nullptr);
// The name of a match.
inline std::string_view MatchName(const DirectorySearch& search, const FileEntry& match) {
  return std::string_view(search.names).substr(match.name_at, match.name_size);
}
// Lists the matches of `pattern` as ListMatches does, fills `result` with the first and
// answers 0, or answers as ListMatches does.
platform::Status SearchFirst(std::string_view pattern, DirectorySearch& search,
                             SearchResult& result);
// Fills `result` with the next match and answers 0, or answers kFileNotFound.
platform::Status SearchNext(DirectorySearch& search, SearchResult& result);

// Whether the name part `disk`, the way the file system stores it, matches the DOS wildcard
// pattern `pattern` (upper case, "*" and "?" in either half of a NAME.EXT form), as it
// stands or upper-cased.
bool WildcardMatch(std::string_view pattern, std::string_view disk);

// Calls `take` with each name of a listing that platform::ListNames made.
template <typename Take>
void EachName(std::string_view listed, Take take) {
  for (std::size_t end; (end = listed.find('\0')) != std::string_view::npos;) {
    take(listed.substr(0, end));
    listed.remove_prefix(end + 1);
  }
}

// A host path cannot carry a NUL byte: the system would name another file.
inline bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }
// Control characters (codes 0 to 31, and 127) are in no DOS name.
inline bool HoldsControl(std::string_view name) {
  for (char c : name) {
    const unsigned char code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
  }
  return false;
}

#endif  // SHAR_FILELIST_DOS_NAMES_H_
