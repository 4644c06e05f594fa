/*
 * Turns the arguments into a file list, then runs its archives one after another through a single
 * Reader, which carries the current line and any open member between the steps.
 */
#include "reader/archive_reader.h"

#include <new>

#include "reader/command_interpreter.h"
#include "reader/reader_state.h"
#include "streams/fatal_report.h"
#include "text/text_helpers.h"

namespace {

void ProcessArchive(Reader& reader, const FileList& list, const FileEntry& entry) {
  WriteMessageLine(Join({"shar: processing ", EntryPath(list, entry)}).view());
  StrictIO(reader.out, reader.input.Open(EntryHostPath(list, entry)), Site::kArchiveOpen);
  // The interpreter returns only once `at_end` is set, so without this reset the next archive
  // would yield no lines.
  reader.at_end = false;
  reader.line_number = 0;
  do {
    reader.ReadArchiveLine();
  } while (!reader.at_end && !StartsWithMark(reader.line.view()));
  // If no marked line was found, `at_end` is already set and this returns at once.
  CommandInterpreter(reader);
  StrictIO(reader.out, reader.input.Close(), Site::kArchiveClose);
}

// Drops the "-U" entry and names the archives: ".SHR" added where a name has no period,
// "*.SHR" when there are none.
void RewriteArchiveNames(ArgTable& args) {
  if (args.count == 1) {
    // The pattern takes the place of "-U", so the count stays 1.
    args.entries[0].assign("*.SHR");
    args.entries[1].clear();
    return;
  }
  // With count 3, "-U", "a", "b.c" become "a.SHR", "b.c" with count 2.
  args.count -= 1;
  for (int i = 0; i < args.count; ++i)
    args.entries[i] = args.entries[i + 1];
  args.entries[args.count].clear();
  for (int i = 0; i < args.count; ++i) {
    // A period anywhere counts, even in a directory part: "..\a" gets no ".SHR".
    if (FindChar('.', args.entries[i].view()) == 0) args.entries[i].append(".SHR");
  }
}

}  // namespace

void ArchiveReader(RunState& run) {
  RewriteArchiveNames(run.args);
  BuildFileList(run.args, run.files, run.standard_output);
  ReportTargets(run.files);
  Reader reader(run);
  try {
    for (const FileEntry& entry : run.files.entries)
      ProcessArchive(reader, run.files, entry);
  } catch (const std::bad_alloc&) {
    FatalError(run.standard_output, kOutOfMemory, Site::kArchiveMemory);
  }
}
