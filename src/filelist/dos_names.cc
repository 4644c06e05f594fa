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

// The name under which `directory` holds `wanted` (already upper case): the exact name when it
// exists, else the smallest name whose upper-cased form equals it, else `wanted` as it is.
std::string LookupComponent(const std::string& directory, std::string_view wanted) {
  std::string exact(wanted);
  if (wanted == "." || wanted == ".." || platform::Exists(platform::JoinPath(directory, wanted)))
    return exact;
  std::vector<std::string> names;
  std::string best;
  if (platform::ListNames(directory, names)) {
    for (const std::string& name : names)
      if (FoldedEqual(name, wanted) && (best.empty() || name < best)) best = name;
  }
  return best.empty() ? exact : best;
}

std::string ResolveComponents(const DosPath& path, std::size_t count) {
  std::string host = path.base;
  for (std::size_t i = 0; i < count; ++i)
    host = platform::JoinPath(host, LookupComponent(host, path.components[i]));
  return host;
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

// Adds the stored name `name` to the remembered names.
void Remember(WorkingDirectory& directory, const std::string& name) {
  directory.names.insert(name);
  std::string folded(name.size(), '\0');
  UpperBytes(name, folded.data());
  auto [slot, added] = directory.folded.try_emplace(folded, name);
  if (!added && name < slot->second) slot->second = name;
}

// Reads the current directory's names into `directory` unless they are known already and the
// directory has not changed since.
void Refresh(WorkingDirectory& directory) {
  platform::DirectoryStamp stamp;
  if (!platform::StampCurrentDirectory(stamp)) {
    directory.loaded = false;
    directory.folded.clear();
    return;
  }
  if (directory.loaded && directory.stamp == stamp) return;
  directory.names.clear();
  directory.folded.clear();
  std::vector<std::string> names;
  platform::ListNames(".", names);
  for (const std::string& name : names)
    Remember(directory, name);
  directory.loaded = true;
  directory.stamp = stamp;
}

// The name under which the current directory holds `name`, looked up as LookupComponent does,
// and whether the remembered names hold it.
std::string ResolveMember(WorkingDirectory& directory, std::string_view name, bool& known) {
  std::string wanted(name);
  if (directory.absent != wanted) Refresh(directory);
  directory.absent.clear();
  known = true;
  if (directory.names.contains(wanted)) return wanted;
  auto found = directory.folded.find(wanted);
  known = found != directory.folded.end();
  return known ? found->second : wanted;
}

}  // namespace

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
  search.host_directory = ResolveComponents(path, path.components.size() - 1);
  std::vector<std::string> names;
  if (!platform::ListNames(search.host_directory, names)) return platform::kFileNotFound;
  for (std::string& name : names) {
    if (HoldsControl(name) || !WildcardMatch(last, name)) continue;
    std::string host_path = platform::JoinPath(search.host_directory, name);
    platform::EntryFacts facts;
    if (!platform::Describe(host_path, facts) || !NormalFile(facts)) continue;
    search.matches.push_back(
        SearchResult{facts.size, std::move(name), std::move(host_path), facts.identity});
  }
  std::sort(search.matches.begin(), search.matches.end(),
            [](const SearchResult& a, const SearchResult& b) { return a.name < b.name; });
  return SearchNext(search, result);
}

platform::Status SearchNext(DirectorySearch& search, SearchResult& result) {
  if (search.next >= search.matches.size()) return platform::kFileNotFound;
  result = std::move(search.matches[search.next++]);
  return 0;
}

bool ProbeMember(WorkingDirectory& directory, std::string_view name) {
  if (HoldsNul(name)) return false;
  bool known = false;
  std::string host = ResolveMember(directory, name, known);
  if (!known && directory.loaded) {
    directory.absent = host;
    return false;
  }
  return platform::CanReadAndWrite(host);
}

platform::Status CreateMember(WorkingDirectory& directory, std::string_view name,
                              platform::File& file) {
  if (HoldsNul(name)) return platform::kPathNotFound;
  bool known = false;
  std::string host = ResolveMember(directory, name, known);
  if (platform::Status status = platform::CreateExclusive(host, file)) return status;
  // Keep the remembered names true without listing the directory again.
  if (directory.loaded) {
    Remember(directory, host);
    platform::StampCurrentDirectory(directory.stamp);
  }
  return 0;
}
