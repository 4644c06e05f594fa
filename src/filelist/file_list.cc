#include "filelist/file_list.h"

#include <new>
#include <vector>

#include "streams/fatal_report.h"
#include "text/text_helpers.h"

namespace {

// Lists what `pattern` matches. Answers 0, or the fault of a directory that could not be
// listed for want of handles or memory, or whose listing broke off.
platform::Status AddMatches(const NameText& pattern, FileList& list,
                            const platform::FileIdentity* leave_out,
                            std::vector<std::string>& left_out) {
  DirectorySearch search;
  SearchResult found;
  platform::Status status = SearchFirst(pattern.view(), search, found);
  const std::uint8_t argument = static_cast<std::uint8_t>(list.directories.size());
  list.directories.push_back(
      ListedDirectory{SplitPath(pattern.view()).directory, search.host_directory});
  for (; status == 0; status = SearchNext(search, found)) {
    if (found.size == 0) continue;
    if (leave_out != nullptr && platform::SameFile(found.identity, *leave_out))
      left_out.push_back(std::string(list.directories.back().dos.view()) + found.name);
    else
      AddEntry(list, argument, found.name, found.size);
  }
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
  list.entries.push_back(FileEntry{size, static_cast<std::uint32_t>(list.names.size()),
                                   static_cast<std::uint16_t>(name.size()), argument});
  list.names.append(name);
}

void ReportTargets(const FileList& list) {
  WriteMessage("shar: target files: ");
  // A line ends once it passes this width, and is cut at kTargetLine.
  constexpr std::size_t kTargetWrap = 60;
  BoundedText<kTargetLine> line;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    line.append(EntryName(list, list.entries[i]));
    if (line.size() > kTargetWrap) {
      WriteMessageLine(line.view());
      line.clear();
    } else if (i + 1 < list.entries.size()) {
      line.append(", ");
    }
  }
  if (!line.empty()) WriteMessageLine(line.view());
}

std::string_view EntryName(const FileList& list, const FileEntry& entry) {
  return std::string_view(list.names).substr(entry.name_at, entry.name_size);
}

std::string EntryHostPath(const FileList& list, const FileEntry& entry) {
  return platform::JoinPath(list.directories[entry.argument].host, EntryName(list, entry));
}

std::string EntryPath(const FileList& list, const FileEntry& entry) {
  return std::string(list.directories[entry.argument].dos.view()).append(EntryName(list, entry));
}
