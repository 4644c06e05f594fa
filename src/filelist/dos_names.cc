#include "filelist/dos_names.h"

#include <algorithm>

#include "text/text_helpers.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A DOS path taken apart: where it starts on the host, and its components in order.
struct DosPath {
  std::string base;
  // Views into the text given to ParseDosPath, so that text must outlive this struct.
  std::vector<std::string_view> components;
};

// "C:SUB\DEEPER\*.*" gives drive 'C', no root, and the components "SUB", "DEEPER" and "*.*".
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
    // Doubled and leading separators yield empty pieces, which are dropped: "SUB\\ZZ" has two
    // components.
    if (end > 0) parsed.components.push_back(path.substr(0, end));
    // The last component has no separator after it, so end + 1 would pass the end of the view,
    // which remove_prefix does not allow.
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return parsed;
}

// Whether a listing that failed with `status` is only a directory that is not there, or one
// this process may not read: either holds nothing for the search.
bool NothingListed(platform::Status status) {
  return status == platform::kFileNotFound || status == platform::kAccessDenied;
}

// The name under which `directory` holds `wanted` (already upper case): the exact name when it
// exists, else the smallest name whose upper-cased form equals it, else `wanted` as it is.
// Answers what ListNames does, but a directory that is not there or cannot be read is no
// fault here.
platform::Status LookupComponent(const std::string& directory, std::string_view wanted,
                                 std::string& found) {
  found.assign(wanted);
  if (wanted == "." || wanted == ".." || platform::Exists(platform::JoinPath(directory, wanted)))
    return 0;
  std::string listed;
  const platform::Status status = platform::ListNames(directory, listed);
  if (NothingListed(status)) return 0;
  if (status != 0) return status;
  std::string_view best;
  EachName(listed, [&](std::string_view name) {
    if (FoldedEqual(name, wanted) && (best.empty() || name < best)) best = name;
  });
  if (!best.empty()) found.assign(best);
  return 0;
}

// Resolves the first `count` components, so that a caller can hold back a last one with wildcards.
// Each lookup needs the host path built by those before it.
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
  // Both are split at the first period, so "A.B.TXT" has the extension "B.TXT". A missing period
  // and a trailing one both give an empty extension.
  std::size_t pattern_period = pattern.find('.');
  std::size_t name_period = name.find('.');
  std::string_view pattern_extension =
      pattern_period == std::string_view::npos ? "" : pattern.substr(pattern_period + 1);
  std::string_view name_extension =
      name_period == std::string_view::npos ? "" : name.substr(name_period + 1);
  return MatchPart(pattern.substr(0, pattern_period), name.substr(0, name_period)) &&
         MatchPart(pattern_extension, name_extension);
}

// What the attribute mask 33 lets through: ordinary files, read-only or not.
bool NormalFile(const platform::EntryFacts& facts) {
  return facts.kind == platform::EntryFacts::kFile && !facts.hidden && !facts.system;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view disk) {
  std::string folded(disk.size(), '\0');
  UpperBytes(disk, folded.data());
  return MatchName(pattern, disk) || MatchName(pattern, folded);
}

platform::Status ListMatches(std::string_view pattern, DirectorySearch& search,
                             const platform::FileIdentity* leave_out) {
  search = DirectorySearch{};
  DosPath path = ParseDosPath(pattern);
  // A pattern ending in a separator names a directory, never a file.
  bool names_file = !pattern.empty() && !IsSeparator(pattern.back()) && !path.components.empty();
  if (!names_file || HoldsNul(pattern)) return platform::kFileNotFound;
  std::string_view last = path.components.back();
  if (platform::Status status =
          ResolveComponents(path, path.components.size() - 1, search.host_directory))
    return status;
  const platform::Status listing = platform::ListNames(search.host_directory, search.names);
  if (NothingListed(listing)) return platform::kFileNotFound;
  if (listing != 0) return listing;
  // As many matches as names at most: room for them once, not again and again as they grow.
  search.matches.reserve(
      static_cast<std::size_t>(std::count(search.names.begin(), search.names.end(), '\0')));
  std::string_view listed = search.names;
  EachName(listed, [&](std::string_view name) {
    if (HoldsControl(name) || !WildcardMatch(last, name)) return;
    platform::EntryFacts facts;
    if (!platform::Describe(platform::JoinPath(search.host_directory, name), facts) ||
        !NormalFile(facts))
      return;
    FileEntry match;
    match.set_size(facts.size);
    match.name_at = static_cast<std::uint32_t>(name.data() - listed.data());
    match.name_size = static_cast<std::uint16_t>(name.size());
    match.left_out = leave_out != nullptr && platform::SameFile(facts.identity, *leave_out);
    search.matches.push_back(match);
  });
  std::sort(search.matches.begin(), search.matches.end(),
            [&](const FileEntry& a, const FileEntry& b) {
              return MatchName(search, a) < MatchName(search, b);
            });
  return search.matches.empty() ? platform::kFileNotFound : 0;
}

platform::Status SearchFirst(std::string_view pattern, DirectorySearch& search,
                             SearchResult& result) {
  if (platform::Status status = ListMatches(pattern, search)) return status;
  return SearchNext(search, result);
}

platform::Status SearchNext(DirectorySearch& search, SearchResult& result) {
  if (search.next >= search.matches.size()) return platform::kFileNotFound;
  const FileEntry& match = search.matches[search.next++];
  result.size = match.size();
  result.name.assign(MatchName(search, match));
  result.host_path = platform::JoinPath(search.host_directory, result.name);
  result.left_out = match.left_out;
  return 0;
}
