#include "reader/working_directory.h"

#include <algorithm>

#include "filelist/dos_names.h"
#include "text/text_helpers.h"

namespace {

// The FNV-1a hash of `text`, folded as UpperText folds it if `fold`.
std::uint64_t Hash(std::string_view text, bool fold) {
  std::uint64_t hash = 14695981039346656037u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(fold ? UpperByte(c) : c);
    hash *= 1099511628211u;
  }
  return hash;
}

// The name that starts at `slot` - 1 in `bytes`, after its length byte.
std::string_view NameAt(const std::string& bytes, std::uint32_t slot) {
  return std::string_view(bytes).substr(slot, static_cast<unsigned char>(bytes[slot - 1]));
}

// Reads the current directory's names into `directory` unless they are known already and the
// directory has not changed since. Answers why the directory could not be looked at or read
// (a directory this process may not read included: its names are not known), or 0.
platform::Status Refresh(WorkingDirectory& directory) {
  platform::DirectoryStamp stamp;
  if (platform::Status status = platform::StampCurrentDirectory(stamp)) {
    directory.loaded = false;
    directory.names.Clear();
    return status;
  }
  if (directory.loaded && directory.stamp == stamp) return 0;
  directory.loaded = false;
  directory.names.Clear();
  directory.made.Clear();
  directory.made_unfolded.Clear();
  std::string listed;
  const platform::Status status = platform::ListNames(".", listed);
  if (status != 0 && status != platform::kFileNotFound) return status;
  EachName(listed, [&](std::string_view name) { directory.names.Add(name); });
  directory.loaded = true;
  directory.stamp = stamp;
  return 0;
}

// The name under which the current directory holds `name`, looked up as LookupComponent does,
// and whether the remembered names hold it. A name that is its own folded form is the smallest
// of that form, so the folded names give it where it is there; any other is looked for as it
// stands first.
platform::Status ResolveMember(WorkingDirectory& directory, std::string_view name,
                               std::string& host, bool& known) {
  host.assign(name);
  known = true;
  if (directory.absent != host) {
    if (platform::Status status = Refresh(directory)) return status;
  }
  directory.absent.clear();
  if (!IsFolded(host) && platform::Exists(host)) return 0;
  std::string_view found = directory.names.Find(host);
  known = !found.empty();
  if (known) {
    host.assign(found);
    return 0;
  }
  // A member made since the listing under this very name: its mark is its folded form, which
  // is itself, and the disk tells.
  if (IsFolded(host) && directory.made.MayHold(host) && platform::Exists(host)) {
    known = true;
    return 0;
  }
  // One made under a spelling that upper-cases to it, kept whole, as few are.
  found = directory.made_unfolded.Find(host);
  known = !found.empty();
  if (known) host.assign(found);
  return 0;
}

}  // namespace

void FoldedNames::Clear() { *this = FoldedNames{}; }

void FoldedNames::Add(std::string_view name) {
  if (name.empty() || name.size() > kLongestListedName) return;
  if (2 * (count + 1) > slots.size()) Grow();
  std::string folded(name.size(), '\0');
  UpperBytes(name, folded.data());
  const std::size_t i = Slot(folded);
  if (slots[i] != 0 && NameAt(bytes, slots[i]) <= name) return;
  count += slots[i] == 0;
  bytes.push_back(static_cast<char>(name.size()));
  slots[i] = static_cast<std::uint32_t>(bytes.size());
  bytes.append(name);
}

std::string_view FoldedNames::Find(std::string_view folded) const {
  if (slots.empty()) return {};
  const std::size_t i = Slot(folded);
  return slots[i] == 0 ? std::string_view() : NameAt(bytes, slots[i]);
}

// The slot of the name whose folded form is `folded`, or the empty slot where it would go.
std::size_t FoldedNames::Slot(std::string_view folded) const {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = Hash(folded, false) & mask;
  while (slots[i] != 0 && !FoldedEqual(NameAt(bytes, slots[i]), folded))
    i = (i + 1) & mask;
  return i;
}

// The mark of a folded form, never 0; its low bits place it among the slots.
std::uint32_t Mark(std::string_view folded) {
  const std::uint64_t hash = Hash(folded, false);
  const auto mark = static_cast<std::uint32_t>(hash ^ (hash >> 32));
  return mark != 0 ? mark : 1;
}

void NameMarks::Clear() { *this = NameMarks{}; }

void NameMarks::Add(std::string_view name) {
  std::string folded(name.size(), '\0');
  UpperBytes(name, folded.data());
  if (4 * (count + 1) > 3 * slots.size()) Grow();
  const std::uint32_t mark = Mark(folded);
  const std::size_t mask = slots.size() - 1;
  std::size_t i = mark & mask;
  for (; slots[i] != 0; i = (i + 1) & mask)
    if (slots[i] == mark) return;
  slots[i] = mark;
  ++count;
}

bool NameMarks::MayHold(std::string_view folded) const {
  if (slots.empty()) return false;
  const std::uint32_t mark = Mark(folded);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = mark & mask; slots[i] != 0; i = (i + 1) & mask)
    if (slots[i] == mark) return true;
  return false;
}

// Doubles the slots, so that at most three quarters of them are taken.
void NameMarks::Grow() {
  std::vector<std::uint32_t> old = std::move(slots);
  slots.assign(std::max<std::size_t>(64, 2 * old.size()), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t mark : old) {
    if (mark == 0) continue;
    std::size_t i = mark & mask;
    while (slots[i] != 0)
      i = (i + 1) & mask;
    slots[i] = mark;
  }
}

// Doubles the slots, so that at most half of them are taken.
void FoldedNames::Grow() {
  std::vector<std::uint32_t> old = std::move(slots);
  slots.assign(std::max<std::size_t>(64, 2 * old.size()), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t slot : old) {
    if (slot == 0) continue;
    std::size_t i = Hash(NameAt(bytes, slot), true) & mask;
    while (slots[i] != 0)
      i = (i + 1) & mask;
    slots[i] = slot;
  }
}

platform::Status ProbeMember(WorkingDirectory& directory, std::string_view name, bool& exists) {
  exists = false;
  if (HoldsNul(name)) return 0;
  bool known = false;
  std::string host;
  if (platform::Status status = ResolveMember(directory, name, host, known)) return status;
  if (!known && directory.loaded) {
    directory.absent = host;
    return 0;
  }
  exists = platform::CanReadAndWrite(host);
  return 0;
}

MemberCreation CreateMember(WorkingDirectory& directory, std::string_view name,
                            platform::File& file) {
  MemberCreation made;
  if (HoldsNul(name)) {
    made.create = platform::kPathNotFound;
    made.name_fault = true;
    return made;
  }
  bool known = false;
  made.lookup = ResolveMember(directory, name, made.host_path, known);
  if (made.lookup != 0) return made;
  made.create = platform::CreateExclusive(made.host_path, file, made.name_fault);
  // Keep the remembered names true without listing the directory again.
  if (made.create == 0 && directory.loaded) {
    if (IsFolded(made.host_path))
      directory.made.Add(made.host_path);
    else
      directory.made_unfolded.Add(made.host_path);
    if (platform::StampCurrentDirectory(directory.stamp) != 0) directory.loaded = false;
  }
  return made;
}
