#include "filelist/dos_names.h"

#include <algorithm>

#include "text/text_helpers.h"

namespace {

// A host path cannot carry a NUL byte: the system would name another file.
bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A DOS path taken apart: where it starts on the host, and its components in order.
struct DosPath {
  std::string base;
  std::vector<std::string_view> components;
};

DosPath ParseDosPath(std::string_view path) {
  DosPath parsed;
  char drive = 0;
  bool letter =
      !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (letter && path.size() >= 2 && path[1] == ':') {
    drive = path[0];
    path.remove_prefix(2);
  }
  parsed.base = platform::PathBase(drive, !path.empty() && IsSeparator(path[0]));
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end]))
      ++end;
    if (end > 0) parsed.components.push_back(path.substr(0, end));
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return parsed;
}

// Calls `take` with each name of a listing that ListNames made.
template <typename Take>
void EachName(std::string_view listed, Take take) {
  for (std::size_t end; (end = listed.find('\0')) != std::string_view::npos;) {
    take(listed.substr(0, end));
    listed.remove_prefix(end + 1);
  }
}

// The name under which `directory` holds `wanted` (already upper case): the exact name when it
// exists, else the smallest name whose upper-cased form equals it, else `wanted` as it is.
// Answers what ListNames does, but kFileNotFound is no fault here.
platform::Status LookupComponent(const std::string& directory, std::string_view wanted,
                                 std::string& found) {
  found.assign(wanted);
  if (wanted == "." || wanted == ".." || platform::Exists(platform::JoinPath(directory, wanted)))
    return 0;
  std::string listed;
  const platform::Status status = platform::ListNames(directory, listed);
  if (status == platform::kFileNotFound) return 0;
  if (status != 0) return status;
  std::string_view best;
  EachName(listed, [&](std::string_view name) {
    if (FoldedEqual(name, wanted) && (best.empty() || name < best)) best = name;
  });
  if (!best.empty()) found.assign(best);
  return 0;
}

platform::Status ResolveComponents(const DosPath& path, std::size_t count, std::string& host) {
  host = path.base;
  std::string component;
  for (std::size_t i = 0; i < count; ++i) {
    if (platform::Status status = LookupComponent(host, path.components[i], component))
      return status;
    host = platform::JoinPath(host, component);
  }
  return 0;
}

bool MatchPart(std::string_view pattern, std::string_view text) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (i >= text.size()) {
      if (pattern[i] != '?') return false;
    } else if (pattern[i] != '?' && pattern[i] != text[i]) {
      return false;
    }
  }
  return text.size() <= pattern.size();
}

// Whether `name` matches `pattern`, name and extension apart.
bool MatchName(std::string_view pattern, std::string_view name) {
  std::size_t pattern_period = pattern.find('.');
  std::size_t name_period = name.find('.');
  std::string_view pattern_extension =
      pattern_period == std::string_view::npos ? "" : pattern.substr(pattern_period + 1);
  std::string_view name_extension =
      name_period == std::string_view::npos ? "" : name.substr(name_period + 1);
  return MatchPart(pattern.substr(0, pattern_period), name.substr(0, name_period)) &&
         MatchPart(pattern_extension, name_extension);
}

// Control characters are in no DOS name.
bool HoldsControl(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    unsigned char code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
  });
}

// What the attribute mask 33 lets through: ordinary files, read-only or not.
bool NormalFile(const platform::EntryFacts& facts) {
  return facts.kind == platform::EntryFacts::kFile && !facts.hidden && !facts.system;
}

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

// Whether the name is its own folded form: no byte of it is lowered by UpperText.
bool IsFolded(std::string_view name) {
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 97; });
}

// Reads the current directory's names into `directory` unless they are known already and the
// directory has not changed since. Answers what ListNames does, where it fails for want of
// handles or memory, or breaks off.
platform::Status Refresh(WorkingDirectory& directory) {
  platform::DirectoryStamp stamp;
  if (!platform::StampCurrentDirectory(stamp)) {
    directory.loaded = false;
    directory.names.Clear();
    return 0;
  }
  if (directory.loaded && directory.stamp == stamp) return 0;
  directory.loaded = false;
  directory.names.Clear();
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
  if (known) host.assign(found);
  return 0;
}

}  // namespace

void FoldedNames::Clear() { *this = FoldedNames{}; }

void FoldedNames::Add(std::string_view name) {
  if (name.empty() || name.size() > 255) return;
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

bool WildcardMatch(std::string_view pattern, std::string_view disk) {
  std::string folded(disk.size(), '\0');
  UpperBytes(disk, folded.data());
  return MatchName(pattern, disk) || MatchName(pattern, folded);
}

platform::Status SearchFirst(std::string_view pattern, DirectorySearch& search,
                             SearchResult& result) {
  search = DirectorySearch{};
  DosPath path = ParseDosPath(pattern);
  // A pattern ending in a separator names a directory, never a file.
  bool names_file = !pattern.empty() && !IsSeparator(pattern.back()) && !path.components.empty();
  if (!names_file || HoldsNul(pattern)) return platform::kFileNotFound;
  std::string_view last = path.components.back();
  if (platform::Status status =
          ResolveComponents(path, path.components.size() - 1, search.host_directory))
    return status;
  std::string listed;
  if (platform::Status status = platform::ListNames(search.host_directory, listed)) return status;
  EachName(listed, [&](std::string_view name) {
    if (HoldsControl(name) || !WildcardMatch(last, name)) return;
    platform::EntryFacts facts;
    if (!platform::Describe(platform::JoinPath(search.host_directory, name), facts) ||
        !NormalFile(facts))
      return;
    search.matches.push_back(DirectorySearch::Match{static_cast<std::uint32_t>(search.names.size()),
                                                    static_cast<std::uint32_t>(name.size()),
                                                    facts.size, facts.identity});
    search.names.append(name);
  });
  auto name = [&](const DirectorySearch::Match& match) {
    return std::string_view(search.names).substr(match.name_at, match.name_size);
  };
  std::sort(search.matches.begin(), search.matches.end(),
            [&](const DirectorySearch::Match& a, const DirectorySearch::Match& b) {
              return name(a) < name(b);
            });
  return SearchNext(search, result);
}

platform::Status SearchNext(DirectorySearch& search, SearchResult& result) {
  if (search.next >= search.matches.size()) return platform::kFileNotFound;
  const DirectorySearch::Match& match = search.matches[search.next++];
  result.size = match.size;
  result.name.assign(search.names, match.name_at, match.name_size);
  result.host_path = platform::JoinPath(search.host_directory, result.name);
  result.identity = match.identity;
  return 0;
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

platform::Status CreateMember(WorkingDirectory& directory, std::string_view name,
                              platform::File& file, platform::Status& lookup) {
  lookup = 0;
  if (HoldsNul(name)) return platform::kPathNotFound;
  bool known = false;
  std::string host;
  lookup = ResolveMember(directory, name, host, known);
  if (lookup != 0) return lookup;
  if (platform::Status status = platform::CreateExclusive(host, file)) return status;
  // Keep the remembered names true without listing the directory again.
  if (directory.loaded) {
    directory.names.Add(host);
    platform::StampCurrentDirectory(directory.stamp);
  }
  return 0;
}
