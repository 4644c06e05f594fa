#include "reader/archive_reader.h"

#include "text/text_helpers.h"

void RewriteArchiveNames(ArgTable& args) {
  if (args.count == 1) {
    args.entries[0].assign("*.SHR");
    args.entries[1].clear();
    return;
  }
  args.count -= 1;
  for (int i = 0; i < args.count; ++i)
    args.entries[i] = args.entries[i + 1];
  args.entries[args.count].clear();
  for (int i = 0; i < args.count; ++i) {
    if (FindChar('.', args.entries[i].view()) == 0) args.entries[i].append(".SHR");
  }
}

void ArchiveReader(Shar& shar) {
  RewriteArchiveNames(shar.args);
  BuildFileList(shar.args, shar.files, shar.standard_output);
  ReportTargets(shar.files);
  Reader reader(shar);
  for (const FileEntry& entry : shar.files.entries)
    reader.ProcessArchive(entry);
}

void Reader::ProcessArchive(const FileEntry& entry) {
  WriteMessage(Join({"shar: processing ", EntryPath(entry), kLineEnd}).view());
  StrictIO(out, input.Open(entry.found.host_path), Site::kArchiveOpen);
  at_end = false;
  line_number = 0;
  do {
    ReadArchiveLine();
  } while (!at_end && (line.empty() || (line[0] != '#' && line[0] != ':')));
  CommandInterpreter();
  StrictIO(out, input.Close(), Site::kArchiveClose);
}

void Reader::ReadArchiveLine() {
  line.clear();
  line_facts = LineFacts{};
  if (!at_end) StrictIO(out, input.EndOfFile(at_end), Site::kArchiveEndOfFile);
  if (!at_end) {
    StrictIO(out, input.ReadLine(line, line_facts), Site::kArchiveRead);
    ++line_number;
  }
}

void Reader::ReportArchiveError(std::string_view message) {
  WriteMessage(
      Join({"shar: ", message, " Line: ", NumberText(line_number).view(), kLineEnd}).view());
  CloseMemberOutput();
  at_end = true;
}

void Reader::CloseMemberOutput() {
  if (!member_output.is_open()) return;
  // The flush writes body lines, so it fails the run as a body write does.
  StrictIO(out, member_output.Flush(), Site::kMemberFlush);
  member_output.Close();
}
