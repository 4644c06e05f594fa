/*
 * Runs one directory search per argument and gathers the matches into a single list of small
 * entries. An entry holds no name, only a place in the listing of the directory that its
 * `argument` indexes, so entries and directories have to stay in step. BuildFileList empties the
 * list and fills it through AddMatches, while AddEntry extends a directory already there. Names
 * and paths are put together from both parts only when asked for.
 */
#include "filelist/file_list.h"

#include <new>
#include <vector>

#include "streams/fatal_report.h"
#include "text/text_helpers.h"

namespace {

// Lists what `pattern` matches. Answers 0, or the fault of a directory that could not be
// listed for want of handles or memory, or whose listing broke off. The entries take their
// place from the search's matches, and the directory keeps its listing, which their names
// stand in: no name is copied.
platform::Status AddMatches(const NameText& pattern, FileList& list,
                            const platform::FileIdentity* leave_out,
                            std::vector<std::string>& left_out) {
  DirectorySearch search;
  const platform::Status status = ListMatches(pattern.view(), search, leave_out);
  // The index that this search's directory gets when it is pushed below: 0 for the first argument,
  // 1 for the second.
  const std::uint8_t argument = static_cast<std::uint8_t>(list.directories.size());
  const BoundedText<kLongestDirectory> dos = SplitPath(pattern.view()).directory;
  for (FileEntry& match : search.matches) {
    match.argument = argument & 0x7Fu;
    // Done while `search` still holds the listing, which is moved away below. An empty file goes
    // unreported even when it is the one left out.
    if (match.size() != 0 && match.left_out)
      left_out.push_back(std::string(dos.view()).append(MatchName(search, match)));
  }
  std::erase_if(search.matches,
                [](const FileEntry& match) { return match.size() == 0 || match.left_out; });
  if (list.entries.empty()) {
    list.entries = std::move(search.matches);
  } else {
    list.entries.reserve(list.entries.size() + search.matches.size());
    list.entries.insert(list.entries.end(), search.matches.begin(), search.matches.end());
  }
  // Pushed even when nothing matched, so that argument k keeps directory k.
  list.directories.push_back(
      ListedDirectory{dos, std::move(search.host_directory), std::move(search.names)});
  return status == platform::kFileNotFound ? 0 : status;
}

}  // namespace

std::vector<std::string> BuildFileList(const ArgTable& args, FileList& list,
                                       OutputStream& standard_output,
                                       const platform::FileIdentity* leave_out) {
  list = FileList{};
  std::vector<std::string> left_out;
  try {
    for (int i = 0; i < args.count; ++i)
      StrictIO(standard_output, AddMatches(args.entries[i], list, leave_out, left_out),
               Site::kListDirectory);
  } catch (const std::bad_alloc&) {
    FatalError(standard_output, kOutOfMemory, Site::kListMemory);
  }
  return left_out;
}

void AddEntry(FileList& list, std::uint8_t argument, std::string_view name, std::uint64_t size) {
  std::string& names = list.directories[argument].names;
  FileEntry entry;
  // Taken before the name is appended: after "a.txt" and its NUL, the next name starts at 6. The
  // NUL is not counted in `name_size`.
  entry.name_at = static_cast<std::uint32_t>(names.size());
  entry.name_size = static_cast<std::uint16_t>(name.size());
  entry.set_size(size);
  entry.argument = argument & 0x7Fu;
  list.entries.push_back(entry);
  names.append(name).push_back('\0');
}

void ReportTargets(const FileList& list) {
  WriteMessage("shar: target files: ");
  // A line ends once it passes this width, and is cut at kTargetLine.
  constexpr std::size_t kTargetWrap = 60;
  BoundedText<kTargetLine> line;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    line.append(EntryName(list, list.entries[i]));
    // At exactly 60 characters the line still takes a comma and another name; at 61 it is written,
    // with no comma at its end.
    if (line.size() > kTargetWrap) {
      WriteMessageLine(line.view());
      line.clear();
    } else if (i + 1 < list.entries.size()) {
      line.append(", ");
    }
  }
  if (!line.empty()) WriteMessageLine(line.view());
}

// The view points into the directory's `names`, so adding an entry to that directory can
// invalidate it.
std::string_view EntryName(const FileList& list, const FileEntry& entry) {
  return std::string_view(list.directories[entry.argument].names)
      .substr(entry.name_at, entry.name_size);
}

std::string EntryHostPath(const FileList& list, const FileEntry& entry) {
  return platform::JoinPath(list.directories[entry.argument].host, EntryName(list, entry));
}

// Nothing is put between the two parts, so any separator has to come from `dos`.
std::string EntryPath(const FileList& list, const FileEntry& entry) {
  return std::string(list.directories[entry.argument].dos.view()).append(EntryName(list, entry));
}
