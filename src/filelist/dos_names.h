// The DOS rules for names over the host's directories: paths found without regard to case,
// wildcard searches, and the current directory where extract mode makes its members.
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
// `result` with the first match and answers 0, or answers kFileNotFound when there is none.
// Where a directory cannot be listed for want of handles or memory, or its listing breaks
// off, it answers that fault instead, which is no missing file.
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

// Names under their folded forms (UpperText): for each form the smallest name that has it, in
// a few bytes a name however many there are.
struct FoldedNames {
  std::string bytes;                 // the names, each after a byte that gives its length
  std::vector<std::uint32_t> slots;  // where a name starts in `bytes` (never 0), or 0: none
  std::size_t count = 0;

  void Clear();
  // Adds a name of at most 255 bytes; a longer one is no name of a file and is passed over.
  void Add(std::string_view name);
  // The smallest name whose folded form is `folded`, or empty when there is none.
  std::string_view Find(std::string_view folded) const;

 private:
  std::size_t Slot(std::string_view folded) const;
  void Grow();
};

// The current directory, where extract mode creates its member files. It remembers the names
// the directory holds so that looking a name up without regard to case costs no listing of
// the whole directory per file, and lists it again whenever it changed behind its back.
struct WorkingDirectory {
  bool loaded = false;
  platform::DirectoryStamp stamp;
  FoldedNames names;
  // The name that the last probe found absent right after looking at the directory: its
  // creation, which comes next, needs no second look.
  std::string absent;
};

// Sets `exists` to whether the member file `name` (a DOS name without directory), found
// without regard to case, could be opened for reading and writing. Nothing is opened. Answers
// 0, or the fault of a listing of the directory that failed (see SearchFirst): then nothing
// is known.
platform::Status ProbeMember(WorkingDirectory& directory, std::string_view name, bool& exists);
// Creates the member file `name` for writing; never opens, truncates or follows anything that
// exists under that name in any case. A listing of the directory that failed is answered, and
// set in `lookup` too, so that it can be told from a file that cannot be created.
platform::Status CreateMember(WorkingDirectory& directory, std::string_view name,
                              platform::File& file, platform::Status& lookup);

#endif  // SHAR_FILELIST_DOS_NAMES_H_
