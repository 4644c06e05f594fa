// The files a run works on: every non-empty file that the argument patterns match, in the
// order of the arguments and, within one argument, in the order the directory search gives.
#ifndef SHAR_FILELIST_FILE_LIST_H_
#define SHAR_FILELIST_FILE_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/arg_table.h"
#include "filelist/dos_names.h"
#include "streams/output_stream.h"
#include "text/bounded_text.h"

// Where the files that one argument matched are: its directory part, as messages show it, the
// directory the search resolved it to, and that directory's listing, which the names of its
// entries (FileEntry, a few bytes each) stand in.
struct ListedDirectory {
  BoundedText<kLongestDirectory> dos;
  std::string host;
  std::string names;
};

struct FileList {
  std::vector<FileEntry> entries;
  std::vector<ListedDirectory> directories;
};

// Fills `list` from the arguments. A pattern that matches nothing adds nothing; a file matched
// by two arguments is listed twice. Every file that is `leave_out` (unless null) is left out,
// and the paths it was listed under are answered. Running out of memory ends the run with
// error 203, and a directory that cannot be listed for want of handles or memory, or whose
// listing breaks off, with that fault: no file is left out without a word.
std::vector<std::string> BuildFileList(const ArgTable& args, FileList& list,
                                       OutputStream& standard_output,
                                       const platform::FileIdentity* leave_out = nullptr);

// Lists the file `name` of `size` bytes, in directory `argument` of the list.
void AddEntry(FileList& list, std::uint8_t argument, std::string_view name, std::uint64_t size);

// Writes "shar: target files: " and the names, a line whenever one passes 60 characters.
void ReportTargets(const FileList& list);

// The entry's name as the file system stores it.
std::string_view EntryName(const FileList& list, const FileEntry& entry);
// Where the entry's file is on the host.
std::string EntryHostPath(const FileList& list, const FileEntry& entry);
// The entry's path as messages show it: the directory, then the name whole.
std::string EntryPath(const FileList& list, const FileEntry& entry);

#endif  // SHAR_FILELIST_FILE_LIST_H_
