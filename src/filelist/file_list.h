// The files a run works on: every non-empty file that the argument patterns match, in the
// order of the arguments and, within one argument, in the order the directory search gives.
#ifndef SHAR_FILELIST_FILE_LIST_H_
#define SHAR_FILELIST_FILE_LIST_H_

#include <string>
#include <vector>

#include "filelist/arg_table.h"
#include "filelist/dos_names.h"
#include "text/bounded_text.h"
#include "text/text_lines.h"

struct FileEntry {
  SearchResult found;         // name as stored, size, and where the search found it
  BoundedText<67> directory;  // directory part of the argument that matched
};

struct FileList {
  std::vector<FileEntry> entries;
};

// Fills `list` from the arguments. A pattern that matches nothing adds nothing; a file matched
// by two arguments is listed twice. Running out of memory ends the run with error 203.
void BuildFileList(const ArgTable& args, FileList& list, OutputText& standard_output);

// Removes from `list` every entry that is the file of `identity`; answers their paths.
std::vector<std::string> LeaveOutFile(FileList& list, const platform::FileIdentity& identity);

// Writes "shar: target files: " and the names, a line whenever one passes 60 characters.
void ReportTargets(const FileList& list);

// The entry's path as messages show it: the directory, then the name whole.
std::string EntryPath(const FileEntry& entry);

#endif  // SHAR_FILELIST_FILE_LIST_H_
