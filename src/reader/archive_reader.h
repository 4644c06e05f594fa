// Extract mode: reads shell archives and recreates their members in the current directory,
// interpreting the few shell commands such archives hold without running a shell.
#ifndef SHAR_READER_ARCHIVE_READER_H_
#define SHAR_READER_ARCHIVE_READER_H_

#include <string_view>

#include "main/shar.h"
#include "platform/platform.h"
#include "text/bounded_text.h"

// Turns the arguments after "-U" into archive names (".SHR" added where a name has no period,
// "*.SHR" when there are none), lists and reports them, and processes each in turn.
void ArchiveReader(Shar& shar);

// Drops the "-U" entry and names the archives as above.
void RewriteArchiveNames(ArgTable& args);

// The state of the archive being read, shared by the command interpreter and the members.
struct Reader {
  explicit Reader(Shar& shar) : out(shar.standard_output), input(shar.input) {}

  // Opens the archive, skips the lines before the first one that starts with "#" or ":",
  // interprets the rest and closes it.
  void ProcessArchive(const FileEntry& entry);
  // Sets `line` to the next archive line, or to empty with `at_end` set at the end.
  void ReadArchiveLine();
  // Writes "shar: <message> Line: <n>", closes the member being written, ends the archive.
  void ReportArchiveError(std::string_view message);
  // Runs the archive's commands until `at_end` is set.
  void CommandInterpreter();
  // Handles a "cat" or "sed" command line: parses it, creates the member, copies its body.
  void ExtractMember();
  // Flushes and closes the member file if one is open.
  void CloseMemberOutput();

  OutputText& out;
  InputText& input;
  LineText line;
  LineFacts line_facts;  // how `line` ended, and whether it was cut
  long line_number = 0;  // lines read from this archive, counted without wrapping
  bool at_end = false;
  OutputText member_output;
  platform::WorkingDirectory directory;
};

#endif  // SHAR_READER_ARCHIVE_READER_H_
