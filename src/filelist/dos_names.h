// The DOS rules for names, over the platform's directories: a path with an optional drive
// prefix and "\" or "/" between directories, each directory looked up without regard to
// case, the wildcard match of the last component, the attribute mask of the search, and the
// current directory where extract mode makes its member files.
#ifndef SHAR_FILELIST_DOS_NAMES_H_
#define SHAR_FILELIST_DOS_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"

// One file found by the directory search.
struct SearchResult {
  std::uint64_t size = 0;
  std::string name;       // as the file system stores it
  std::string host_path;  // the directory the search resolved, then the name
  platform::FileIdentity identity;
};

// The state of one directory search: the matches, in byte order of their names.
struct DirectorySearch {
  std::string host_directory;
  std::vector<SearchResult> matches;
  std::size_t next = 0;
};

// Starts a search for `pattern`, a DOS path whose last component may hold "*" and "?"; fills
// `result` with the first match and answers 0, or answers kFileNotFound when there is none.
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

// The current directory, where extract mode creates its member files. It remembers the names
// the directory holds so that looking a name up without regard to case costs no listing of
// the whole directory per file, and lists it again whenever it changed behind its back.
struct WorkingDirectory {
  bool loaded = false;
  platform::DirectoryStamp stamp;
  // Every stored name, and for UpperText of a stored name the smallest stored name with that
  // form: a name is found as it stands first, then without regard to case.
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, std::string> folded;
  // The name that the last probe found absent right after looking at the directory: its
  // creation, which comes next, needs no second look.
  std::string absent;
};

// Whether the member file `name` (a DOS name without directory), found without regard to
// case, could be opened for reading and writing. Nothing is opened.
bool ProbeMember(WorkingDirectory& directory, std::string_view name);
// Creates the member file `name` for writing; never opens, truncates or follows anything that
// exists under that name in any case.
platform::Status CreateMember(WorkingDirectory& directory, std::string_view name,
                              platform::File& file);

#endif  // SHAR_FILELIST_DOS_NAMES_H_
