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
  platform::FileIdentity identity;
};

// The state of one directory search: the matches, in byte order of their names, each held in
// a few bytes beside its name.
struct DirectorySearch {
  struct Match {
    std::uint32_t name_at;  // where the name starts in `names`
    std::uint32_t name_size;
    std::uint64_t size;
    platform::FileIdentity identity;
  };
  std::string host_directory;
  std::string names;
  std::vector<Match> matches;
  std::size_t next = 0;
};

// Starts a search for `pattern`, a DOS path whose last component may hold "*" and "?"; fills
// `result` with the first match and answers 0, or answers kFileNotFound when there is none,
// also where a directory is not there or this process may not read it. Where a directory
// cannot be listed for want of handles or memory, or for any other fault, it answers that
// fault instead, which is no missing file.
// A drive prefix names that drive (on a system without drives, the current directory), a
// leading "\" or "/" the root, and every directory is looked up without regard to case.
// The search delivers what the DOS attribute mask 33 does: ordinary files, read-only or not,
// never hidden or system files, directories or devices.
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
