#include "filelist/file_list.h"

#include <new>
#include <vector>

#include "text/text_helpers.h"

namespace {

void AddMatches(const BoundedText<79>& pattern, FileList& list) {
  BoundedText<67> directory = SplitPath(pattern.view()).directory;
  DirectorySearch search;
  SearchResult found;
  for (platform::Status status = SearchFirst(pattern.view(), search, found); status == 0;
       status = SearchNext(search, found)) {
    if (found.size != 0) list.entries.push_back(FileEntry{std::move(found), directory});
  }
}

}  // namespace

void BuildFileList(const ArgTable& args, FileList& list, OutputText& standard_output) {
  list.entries.clear();
  try {
    for (int i = 0; i < args.count; ++i)
      AddMatches(args.entries[i], list);
  } catch (const std::bad_alloc&) {
    FatalError(standard_output, kOutOfMemory, Site::kListMemory);
  }
}

std::vector<std::string> LeaveOutFile(FileList& list, const platform::FileIdentity& identity) {
  std::vector<std::string> paths;
  std::erase_if(list.entries, [&](const FileEntry& entry) {
    if (!platform::SameFile(entry.found.identity, identity)) return false;
    paths.push_back(EntryPath(entry));
    return true;
  });
  return paths;
}

void ReportTargets(const FileList& list) {
  WriteMessage("shar: target files: ");
  BoundedText<80> line;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    line.append(list.entries[i].found.name);
    if (line.size() > 60) {
      WriteMessage(Join({line.view(), kLineEnd}).view());
      line.clear();
    } else if (i + 1 < list.entries.size()) {
      line.append(", ");
    }
  }
  if (!line.empty()) WriteMessage(Join({line.view(), kLineEnd}).view());
}

std::string EntryPath(const FileEntry& entry) {
  return std::string(entry.directory.view()) + entry.found.name;
}
