// The current directory where extract mode makes its member files: its names looked up
// without regard to case, and members created there without touching what exists.
#ifndef SHAR_READER_WORKING_DIRECTORY_H_
#define SHAR_READER_WORKING_DIRECTORY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// Names under their folded forms (UpperText): for each form the smallest name that has it, in
// a few bytes a name however many there are.
struct FoldedNames {
  // The longest name held: its length is kept in one byte.
  static constexpr std::size_t kLongestListedName = 255;

  std::string bytes;                 // the names, each after a byte that gives its length
  std::vector<std::uint32_t> slots;  // where a name starts in `bytes` (never 0), or 0: none
  std::size_t count = 0;

  void Clear();
  // Adds a name of at most kLongestListedName bytes; a longer one is no name of a file and is
  // passed over.
  void Add(std::string_view name);
  // The smallest name whose folded form is `folded`, or empty when there is none.
  std::string_view Find(std::string_view folded) const;

 private:
  std::size_t Slot(std::string_view folded) const;
  void Grow();
};

// The folded forms of names, each as a 32-bit mark: a mark met tells only that the name may be
// one of them, which whoever asks then looks at on disk. A few bytes a name, however many.
struct NameMarks {
  std::vector<std::uint32_t> slots;  // 0: none
  std::size_t count = 0;

  void Clear();
  void Add(std::string_view name);
  // Whether a name whose folded form is `folded` may be among those added.
  bool MayHold(std::string_view folded) const;

 private:
  void Grow();
};

// The current directory, where extract mode creates its member files. It remembers the names
// the directory holds so that looking a name up without regard to case costs no listing of
// the whole directory per file, and lists it again whenever it changed behind its back. The
// names of the members it makes are marked apart, in less room than the names would take.
struct WorkingDirectory {
  bool loaded = false;
  platform::DirectoryStamp stamp;
  FoldedNames names;  // as the directory was listed
  NameMarks made;     // made since, each its own folded form
  // Made since, each upper-casing to another name: kept whole, as few are.
  FoldedNames made_unfolded;
  // The name that the last probe found absent right after looking at the directory: its
  // creation, which comes next, needs no second look.
  std::string absent;
};

// Sets `exists` to whether the member file `name` (a DOS name without directory), found
// without regard to case, could be opened for reading and writing. Nothing is opened. Answers
// 0, or why the current directory could not be looked at or listed, its names unreadable to
// this process included: then nothing is known.
platform::Status ProbeMember(WorkingDirectory& directory, std::string_view name, bool& exists);

// How making a member went.
struct MemberCreation {
  platform::Status lookup = 0;  // why the directory could not be looked at: nothing was made
  platform::Status create = 0;  // why the create failed (see platform::CreateExclusive)
  bool name_fault = false;      // it failed for what the name meets, not for the machine
  std::string host_path;        // where the member is made
};
// Creates the member file `name` for writing; never opens, truncates or follows anything that
// exists under that name in any case.
[[nodiscard]] MemberCreation CreateMember(WorkingDirectory& directory, std::string_view name,
                                          platform::File& file);

#endif  // SHAR_READER_WORKING_DIRECTORY_H_
