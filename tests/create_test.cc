// Create mode through the built program: the usage text, the archive byte for byte, the
// messages, the faults, and archives that real shells unpack.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "streams/streams.h"
#include "tests/harness.h"
#include "tests/scratch.h"

namespace {

const std::string kHeader = Crlf({
    "#  This is a shell archive.",
    "# Remove everything above and including the cut line.",
    "# Then run the rest of the file through sh.",
    "#----cut here-----cut here-----cut here-----cut here----#",
    "#!/bin/sh",
    "# shar:    Shell Archiver",
    "# Run the following text with /bin/sh to create:",
});
const std::string kCreated = Crlf({"# This archive created: Mon Apr 1 00:00:01 2001 by Sam Quirk"});
const std::string kTrailer = Crlf({"#\tEnd of shell archive", "exit 0"});

const std::string kUsage = Crlf({
    "",
    "Usage:  shar [-u] [file1]..[filen] [>output.shr]",
    "",
    "Where file1..filen can be up to 20 MS-DOS path\\filenames",
    "(wildcards permitted).",
    "Output is to StdOut (e.g., redirectable).",
    "",
    "-u     Unshar (extract) members from shar file(s).",
    "       Yes, the -u MUST be the first command line parameter!",
    "       shar filenames can be full DOS paths,",
    "       with a default file type of \".SHR\" (added if required).",
    "       Extracted file will NOT be written if a file of that name",
    "       exists on the current drive:\\directory.",
    "",
    "Courtesy of A. N. Archivist, The Plain Text Workshop",
});

TEST(Usage, WrongArgumentCount) {
  ScratchDir dir;
  std::vector<std::string> twenty_one(21, "x");
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, twenty_one}) {
    RunResult run = RunShar(args, {.directory = dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.err, "");
  }
  // Asked alone and exactly so, --help and --version are answered on standard output.
  struct Answer {
    std::vector<std::string> args;
    std::string out;
  };
  const Answer answers[] = {{{"--help"}, kUsage}, {{"--version"}, "shar " SHAR_VERSION "\r\n"}};
  for (const Answer& answer : answers) {
    RunResult run = RunShar(answer.args, {.directory = dir.path()});
    EXPECT_EQ(run.status, 0) << answer.args[0];
    EXPECT_EQ(run.out, answer.out) << answer.args[0];
    EXPECT_EQ(run.err, "") << answer.args[0];
  }
  // Cased otherwise, or beside another argument, they are patterns that match nothing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--HELP"}, std::vector<std::string>{"--help", "--version"},
        std::vector<std::string>{"-u", "--version"}}) {
    RunResult run = RunShar(args, {.directory = dir.path()});
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_EQ(run.out, args[0] == "-u" ? "" : kHeader + kCreated + kTrailer) << args[0];
    EXPECT_EQ(run.err, "shar: target files: ") << args[0];
  }
  // Twenty are accepted; "-u" anywhere but first is a pattern that matches nothing.
  std::vector<std::string> twenty(20, "nothing.txt");
  twenty[5] = "-u";
  RunResult run = RunShar(twenty, {.directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "shar: target files: ");
  EXPECT_EQ(run.out, kHeader + kCreated + kTrailer);
}

TEST(Archive, ByteForByte) {
  ScratchDir dir;
  WriteFile(dir / "notes.txt", "first line\r\n\r\nthird\r\n");
  WriteFile(dir / "README", "no extension\r\nlast without end");
  WriteFile(dir / "empty.txt", "");
  RunResult run = RunShar({"*.txt", "readme"}, {.directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "shar: target files: notes.txt, README\r\n"
            "shar: adding notes.txt\r\n"
            "shar: adding README\r\n");
  EXPECT_EQ(run.out, kHeader + Crlf({"#\tnotes.txt", "#\tREADME"}) + kCreated +
                         Crlf({"cat << \\SHAR_EOF > notes.txt", "first line", "", "third",
                               "SHAR_EOF", "cat << \\SHAR_EOF > README", "no extension",
                               "last without end", "SHAR_EOF"}) +
                         kTrailer);
}

TEST(Archive, LinesAsTheLineReaderGivesThem) {
  ScratchDir dir;
  std::string long_line(300, 'L');
  WriteFile(dir / "a.txt", "first\n" + long_line +
                               "\r\nbefore\x1A"
                               "after\r\n");
  WriteFile(dir / "b.txt", "one\ntwo\rthree\n\x1A");
  RunResult run = RunShar({"a.txt", "b.txt", "A.TXT"}, {.directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  // A file matched twice is archived twice, and told about twice.
  const std::string a_warnings =
      "shar:  WARNING!  Line cut to 255 characters: [a.txt] Line: 2\r\n"
      "shar:  WARNING!  Text after Ctrl-Z left out: [a.txt]\r\n";
  EXPECT_EQ(run.err, "shar: target files: a.txt, b.txt, a.txt\r\nshar: adding a.txt\r\n" +
                         a_warnings + "shar: adding b.txt\r\nshar: adding a.txt\r\n" + a_warnings);
  const std::string a =
      Crlf({"cat << \\SHAR_EOF > a.txt", "first", long_line.substr(0, 255), "before", "SHAR_EOF"});
  EXPECT_EQ(run.out, kHeader + Crlf({"#\ta.txt", "#\tb.txt", "#\ta.txt"}) + kCreated + a +
                         Crlf({"cat << \\SHAR_EOF > b.txt", "one", "two", "three", "SHAR_EOF"}) +
                         a + kTrailer);
}

TEST(Archive, NoWarningWhereNothingIsLost) {
  ScratchDir dir;
  WriteFile(dir / "dos.txt", "short\r\nlines\r\n" + std::string(255, 'x') + "\r\n");
  WriteFile(dir / "mark.txt", "ends with the usual mark\r\n\x1A");
  RunResult run = RunShar({"dos.txt", "mark.txt"}, {.directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "shar: target files: dos.txt, mark.txt\r\nshar: adding dos.txt\r\n"
            "shar: adding mark.txt\r\n");
}

TEST(Archive, LargeFilesWhateverStandardOutputIs) {
  ScratchDir dir;
  std::string plain, long_lines;
  for (int i = 0; i < 5000; ++i) {
    plain += "line " + std::to_string(i) + std::string(i % 70, '.') + "\r\n";
    long_lines += std::string(300, 'z') + "\r\n";
  }
  plain += "no line end";
  WriteFile(dir / "plain.txt", plain);
  WriteFile(dir / "long.txt", long_lines);
  std::string cut;
  for (int i = 0; i < 5000; ++i)
    cut += std::string(255, 'z') + "\r\n";
  const std::string expected = kHeader + Crlf({"#\tplain.txt", "#\tlong.txt"}) + kCreated +
                               Crlf({"cat << \\SHAR_EOF > plain.txt"}) + plain + "\r\n" +
                               Crlf({"SHAR_EOF"}) + Crlf({"cat << \\SHAR_EOF > long.txt"}) + cut +
                               Crlf({"SHAR_EOF"}) + kTrailer;
  // Into a file, and through a pipe.
  RunResult to_file = RunShar({"plain.txt", "long.txt"}, {.directory = dir.path()});
  EXPECT_EQ(to_file.out, expected);
  RunResult to_pipe =
      RunCommand({"sh", "-c", std::string(SHAR_BINARY) + " plain.txt long.txt 2>/dev/null | cat"},
                 {.directory = dir.path()});
  EXPECT_EQ(to_pipe.out, expected);
}

TEST(TargetReport, WrapsAfterSixtyCharacters) {
  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::string expected;
  };
  const Case cases[] = {
      {"ten-character names",
       {"file01.txt", "file02.txt", "file03.txt", "file04.txt", "file05.txt", "file06.txt",
        "file07.txt", "file08.txt"},
       "shar: target files: file01.txt, file02.txt, file03.txt, file04.txt, file05.txt, "
       "file06.txt\r\nfile07.txt, file08.txt\r\n"},
      {"exactly sixty does not end the line",
       {std::string(28, 'a'), std::string(30, 'b'), "c"},
       "shar: target files: " + std::string(28, 'a') + ", " + std::string(30, 'b') + ", c\r\n"},
      {"a line that ends with the last name",
       {std::string(61, 'a')},
       "shar: target files: " + std::string(61, 'a') + "\r\n"},
      {"the line buffer holds 80",
       {std::string(100, 'a')},
       "shar: target files: " + std::string(80, 'a') + "\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const std::string& name : c.files)
      WriteFile(dir / name, "x\r\n");
    RunResult run = RunShar({"*.*"}, {.directory = dir.path()});
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.err.substr(0, run.err.find("shar: adding")), c.expected) << c.name;
  }
}

TEST(Arguments, FoundAsDosWouldFindThem) {
  ScratchDir dir;
  WriteFile(dir / "Sub/Notes.TXT", "in sub\r\n");
  WriteFile(dir / "notes.txt", "top\r\n");
  WriteFile(dir / "[a]", "bracket\r\n");
  // A directory part is looked up without case and shows in the messages as typed, after
  // upper-casing; a drive prefix names the current directory (on Windows, that drive's);
  // "{" is stored as "[".
  RunResult run = RunShar({"sub/notes.txt", "c:sub\\*.txt", "{a}"}, {.directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  if (kWindowsProgram) {
    EXPECT_EQ(run.err,
              "shar: target files: Notes.TXT, [a]\r\n"
              "shar: adding SUB/Notes.TXT\r\n"
              "shar: adding [a]\r\n");
  } else {
    EXPECT_EQ(run.err,
              "shar: target files: Notes.TXT, Notes.TXT, [a]\r\n"
              "shar: adding SUB/Notes.TXT\r\n"
              "shar: adding C:SUB\\Notes.TXT\r\n"
              "shar: adding [a]\r\n");
  }
  EXPECT_NE(run.out.find("cat << \\SHAR_EOF > Notes.TXT\r\nin sub\r\nSHAR_EOF\r\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("cat << \\SHAR_EOF > '[a]'\r\nbracket\r\n"), std::string::npos);
  EXPECT_EQ(run.out.find("top"), std::string::npos);
}

// The ways a file is read, into a file or a pipe: once to choose the word and again to copy
// it, the failure in both readings or only in the copy.
struct Reading {
  bool pipe;
  int fail_from_open;
};
constexpr Reading kReadings[] = {{false, 1}, {true, 1}, {true, 2}};

// Runs the program on `args` in `dir` with reads of big.txt failing as `reading` says.
RunResult RunFailingReads(const std::vector<std::string>& args, const ScratchDir& dir,
                          Reading reading, std::string& label) {
  label = (reading.pipe ? "pipe, from open " : "file, from open ") +
          std::to_string(reading.fail_from_open);
  return RunShar(args, {.directory = dir.path(),
                        .pipe = reading.pipe,
                        .fail_reads_of = "big.txt",
                        .fail_from_open = reading.fail_from_open});
}

// A read that fails inside a line stops the archive after the lines before it; one that
// fails right after a line end is the failed end-of-file test, a fatal error. Either way the
// result is the same whichever way the file is read.
TEST(Faults, ReadErrorStopsTheArchive) {
  SKIP_ON_WINDOWS("reads fail through LD_PRELOAD, which Wine's own file calls do not go through");
  ScratchDir dir;
  // Lines of 100 bytes: one of them straddles the end of the first buffer.
  std::string big;
  while (big.size() < kStreamBuffer + 1000)
    big += std::string(98, 'x') + "\r\n";
  WriteFile(dir / "big.txt", big);
  WriteFile(dir / "after.txt", "after\r\n");
  for (Reading reading : kReadings) {
    std::string label;
    RunResult run = RunFailingReads({"big.txt", "after.txt"}, dir, reading, label);
    // The runtime's number for a failed read: the archive lost its later members.
    EXPECT_EQ(run.status, 100) << label;
    EXPECT_EQ(run.err,
              "shar: target files: big.txt, after.txt\r\n"
              "shar: adding big.txt\r\n"
              "Read error: [big.txt]\r\n")
        << label;
    EXPECT_EQ(run.out, kHeader + Crlf({"#\tbig.txt", "#\tafter.txt"}) + kCreated +
                           Crlf({"cat << \\SHAR_EOF > big.txt"}) +
                           big.substr(0, kStreamBuffer / 100 * 100))
        << label;
  }
}

TEST(Faults, ReadErrorBetweenLinesIsFatal) {
  SKIP_ON_WINDOWS("reads fail through LD_PRELOAD, which Wine's own file calls do not go through");
  ScratchDir dir;
  // Lines of 64 bytes: the first buffer ends with a whole line.
  std::string big;
  while (big.size() < 2 * kStreamBuffer)
    big += std::string(62, 'y') + "\r\n";
  WriteFile(dir / "big.txt", big);
  for (Reading reading : kReadings) {
    std::string label;
    RunResult run = RunFailingReads({"big.txt"}, dir, reading, label);
    EXPECT_EQ(run.status, 30) << label;
    // The report is the last line of the archive, and shows on standard error as well.
    EXPECT_EQ(run.err,
              "shar: target files: big.txt\r\nshar: adding big.txt\r\n"
              "Runtime error 030 at 011C:0187.\r\n")
        << label;
    EXPECT_EQ(run.out, kHeader + Crlf({"#\tbig.txt"}) + kCreated +
                           Crlf({"cat << \\SHAR_EOF > big.txt"}) + big.substr(0, kStreamBuffer) +
                           Crlf({"Runtime error 030 at 011C:0187."}))
        << label;
  }
}

TEST(Archive, AFileHoldingTheWordMovesEveryMemberToTheNextOne) {
  // b.txt holds SHAR_EOF, so every here-document ends with SHAR_EOF_1, into a file as into a
  // pipe: the word is chosen before the archive is written.
  ScratchDir dir;
  std::string big;
  for (int i = 0; i < 3000; ++i)
    big += "line " + std::to_string(i) + "\n";
  WriteFile(dir / "a.txt", big);
  WriteFile(dir / "b.txt", "x\nSHAR_EOF\ny\n");
  WriteFile(dir / "c.txt", std::string(300, 'c') + "\n");
  const std::string expected_out =
      kHeader + Crlf({"#\ta.txt", "#\tb.txt", "#\tc.txt"}) + kCreated +
      Crlf({"cat << \\SHAR_EOF_1 > a.txt"}) + DosText(big) +
      Crlf({"SHAR_EOF_1", "cat << \\SHAR_EOF_1 > b.txt", "x", "SHAR_EOF", "y", "SHAR_EOF_1",
            "cat << \\SHAR_EOF_1 > c.txt", std::string(255, 'c'), "SHAR_EOF_1"}) +
      kTrailer;
  for (bool pipe : {false, true}) {
    RunResult run = RunShar({"a.txt", "b.txt", "c.txt"}, {.directory = dir.path(), .pipe = pipe});
    EXPECT_EQ(run.status, 0) << pipe;
    EXPECT_EQ(run.err,
              "shar: target files: a.txt, b.txt, c.txt\r\nshar: adding a.txt\r\nshar: adding "
              "b.txt\r\nshar: adding c.txt\r\n"
              "shar:  WARNING!  Line cut to 255 characters: [c.txt] Line: 1\r\n")
        << pipe;
    EXPECT_EQ(run.out, expected_out) << pipe;
  }
}

// Files for the tests of standard output: a.txt and c.txt too large to be kept from the
// first reading, so that each is opened again and copied while the archive grows, and b.txt
// holding the word SHAR_EOF.
void WriteOutputInputs(const ScratchDir& dir) {
  std::string a, c;
  for (int i = 0; a.size() <= kStreamBuffer; ++i) {
    a += "a line " + std::to_string(i) + "\n";
    c += "c line " + std::to_string(i) + "\n";
  }
  WriteFile(dir / "a.txt", a);
  WriteFile(dir / "b.txt", "x\nSHAR_EOF\ntouch INJECTED\n");
  WriteFile(dir / "c.txt", c);
}

const std::string kOutputMessages =
    "shar: target files: a.txt, b.txt, c.txt\r\nshar: adding a.txt\r\nshar: adding b.txt\r\n"
    "shar: adding c.txt\r\n";

TEST(Outputs, OthersSeeOnlyWhatTheArchiveWillHold) {
  SKIP_ON_WINDOWS(
      "the program's opens are seen through LD_PRELOAD, which Wine's do not go through");
  ScratchDir dir;
  WriteOutputInputs(dir);
  const std::string archive = RunShar({"a.txt", "b.txt", "c.txt"}, {.directory = dir.path()}).out;
  ASSERT_NE(archive.find("cat << \\SHAR_EOF_1 > c.txt"), std::string::npos);
  // Before each of its opens, while the archive is written, another program copies what the
  // output holds, as one that follows it would see it, and writes a line of its own there.
  RunResult run = RunShar(
      {"a.txt", "b.txt", "c.txt"},
      {.directory = dir.path(),
       .stdout_path = dir / "out.shr",
       .at_every_open = "cat out.shr > snapshot.$SHAR_OPENS; echo OTHER; echo x >> others"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kOutputMessages);
  const std::string out = ReadFile(dir / "out.shr");
  int snapshots = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("snapshot.", 0) != 0) continue;
    ++snapshots;
    const std::string seen = ReadFile(entry.path());
    EXPECT_EQ(out.substr(0, seen.size()), seen) << entry.path().filename();
  }
  // The two large files are opened twice, the first time before anything is written.
  EXPECT_EQ(snapshots, 5);
  // Every line of the other program is there, between whole writes of the archive.
  std::string rest = out;
  std::size_t others = 0;
  for (std::size_t at; (at = rest.find("OTHER\n")) != std::string::npos; ++others)
    rest.erase(at, 6);
  EXPECT_EQ(others, ReadFile(dir / "others").size() / 2);
  EXPECT_EQ(rest, archive);
}

TEST(Outputs, WhatTheOutputHeldStays) {
  ScratchDir dir;
  WriteOutputInputs(dir);
  const std::string archive = RunShar({"a.txt", "b.txt", "c.txt"}, {.directory = dir.path()}).out;
  const std::string before = "a line that was there\n";
  const std::string longer(2 * archive.size(), '#');
  struct Case {
    std::string redirection;  // how the shell opens out.shr for standard output
    std::string held;         // what out.shr holds before
    std::string expected;     // and after
  };
  const Case cases[] = {
      {"> out.shr", before, archive},
      {">> out.shr", before, before + archive},
      {"1<> out.shr", longer, archive + longer.substr(archive.size())},
      // The messages go in between whole writes of the archive, each of them once.
      {"> out.shr 2>&1", before, archive},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "out.shr", c.held);
    RunResult run =
        RunCommand({"sh", "-c", std::string(SHAR_BINARY) + " a.txt b.txt c.txt " + c.redirection},
                   {.directory = dir.path()});
    EXPECT_EQ(run.status, 0) << c.redirection;
    std::string out = ReadFile(dir / "out.shr");
    if (c.redirection.ends_with("2>&1")) {
      for (std::size_t from = 0, to; (to = kOutputMessages.find('\n', from)) != std::string::npos;
           from = to + 1) {
        const std::string message = kOutputMessages.substr(from, to + 1 - from);
        std::size_t at = out.find(message);
        ASSERT_NE(at, std::string::npos) << message;
        out.erase(at, message.size());
        EXPECT_EQ(out.find(message), std::string::npos) << message;
      }
    }
    EXPECT_TRUE(out == c.expected) << c.redirection;
  }
}

TEST(Outputs, TheArchiveIsNoMemberOfItself) {
  ScratchDir dir;
  std::string numbers;
  for (int i = 1; i <= 20000; ++i)
    numbers += std::to_string(i) + "\n";
  WriteFile(dir / "b.txt", "x\n");
  const std::string archive = kHeader + Crlf({"#\tb.txt"}) + kCreated +
                              Crlf({"cat << \\SHAR_EOF > b.txt", "x", "SHAR_EOF"}) + kTrailer;
  const std::string listed =
      "shar: target files: b.txt\r\nshar:  WARNING!  Archive itself left out: [0.shr]\r\n"
      "shar: adding b.txt\r\n";
  struct Case {
    std::string command;  // the arguments and the redirection
    std::string err;
    std::string expected;  // what 0.shr holds after
  };
  const Case cases[] = {
      // The shell empties the file first, and empty files are never listed.
      {"'*.*' > 0.shr", "shar: target files: b.txt\r\nshar: adding b.txt\r\n", archive},
      {"'*.*' >> 0.shr", listed, numbers + archive},
      {"b.txt 0.shr >> 0.shr", listed, numbers + archive},
      {"'*.*' 1<> 0.shr", listed, archive + numbers.substr(archive.size())},
      // Under every name it has, and as often as it is matched.
      {"'*.*' 0.shr >> 0.shr",
       "shar: target files: b.txt\r\nshar:  WARNING!  Archive itself left out: [0.shr]\r\n"
       "shar:  WARNING!  Archive itself left out: [1.shr]\r\n"
       "shar:  WARNING!  Archive itself left out: [0.shr]\r\nshar: adding b.txt\r\n",
       numbers + archive},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "0.shr", numbers);
    std::filesystem::remove(dir / "1.shr");
    if (c.command.find("0.shr >>") != std::string::npos)
      std::filesystem::create_hard_link(dir / "0.shr", dir / "1.shr");
    // An archive that packs itself would grow until the disk is full: the limit stops it.
    RunResult run = RunCommand({"sh", "-c", std::string(SHAR_BINARY) + " " + c.command},
                               {.directory = dir.path(), .file_size_limit = 4 << 20});
    EXPECT_EQ(run.status, 0) << c.command;
    EXPECT_EQ(run.err, c.err) << c.command;
    EXPECT_EQ(ReadFile(dir / "0.shr"), c.expected) << c.command;
  }
}

TEST(Faults, EachFatalFaultHasItsOwnPlace) {
  SKIP_ON_WINDOWS("faults come through LD_PRELOAD and file-size limits, which are the host's");
  // Every operation whose failure ends the run names itself in the report.
  // Files that the first read of a buffer does not give whole.
  std::string lines64, lines100, member;
  while (lines64.size() < 2 * kStreamBuffer) {
    lines64 += std::string(62, 'y') + "\r\n";
    lines100 += "#" + std::string(97, 'c') + "\r\n";
  }
  while (member.size() < 2 * kStreamBuffer)
    member += std::string(78, 'm') + "\r\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    RunOptions options;
    std::string location;
  };
  const Case cases[] = {
      {"standard output is full", {"a.txt"}, {.stdout_path = "/dev/full"}, "0000:0162"},
      {"a member cannot be opened",
       {"a.txt"},
       {.change_file = "a.txt", .change = "fifo"},
       "011C:012E"},
      {"a member's read fails between lines",
       {"lines64.txt"},
       {.fail_reads_of = "lines64.txt"},
       "011C:0187"},
      {"the archive cannot be written", {"member.txt"}, {.file_size_limit = 100000}, "011C:01D3"},
      {"an archive cannot be opened",
       {"-u", "t"},
       {.change_file = "T.SHR", .change = "fifo"},
       "01E7:003D"},
      {"an archive's read fails between lines",
       {"-u", "lines64"},
       {.fail_reads_of = "LINES64.SHR"},
       "01E7:0098"},
      {"an archive's read fails inside a line",
       {"-u", "lines100"},
       {.fail_reads_of = "LINES100.SHR"},
       "01E7:00C6"},
      {"a member cannot be written", {"-u", "big"}, {.file_size_limit = 100000}, "01E7:0243"},
      {"a member's last bytes cannot be written",
       {"-u", "small"},
       {.file_size_limit = 1000},
       "01E7:02B1"},
      {"a member cannot be closed", {"-u", "small"}, {.fail_close_of = "SMALL"}, "01E7:02B1"},
      {"a directory the arguments search cannot be read",
       {"a.txt"},
       {.fail_opendir = EIO},
       "00A4:0052"},
      {"the current directory cannot be read for a member's name",
       {"-u", "small"},
       {.fail_readdir = EIO, .fail_directory_at = 2},
       "01E7:01F0"},
      {"the machine refuses to create a member",
       {"-u", "small"},
       {.fail_create = ENOSPC},
       "01E7:0221"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "a.txt", "a\r\n");
    WriteFile(dir / "lines64.txt", lines64);
    WriteFile(dir / "member.txt", member);
    WriteFile(dir / "T.SHR", "#\r\necho hi\r\n");
    WriteFile(dir / "LINES64.SHR", "#" + lines64.substr(1));
    WriteFile(dir / "LINES100.SHR", lines100);
    WriteFile(dir / "BIG.SHR", Crlf({"#", "cat << \\E > BIG"}) + member + Crlf({"E"}));
    WriteFile(dir / "SMALL.SHR",
              Crlf({"#", "cat << \\E > SMALL"}) + member.substr(0, 4000) + Crlf({"E"}));
    RunOptions options = c.options;
    options.directory = dir.path();
    RunResult run = RunShar(c.args, options);
    const std::string report = "Runtime error ";
    std::size_t at = run.err.find(report);
    ASSERT_NE(at, std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.substr(at + report.size() + 3), " at " + c.location + ".\r\n") << c.name;
  }
}

TEST(Faults, TheFirstFailureIsTheOneReported) {
  SKIP_ON_WINDOWS("the file-size limit is the host's, and reads fail through LD_PRELOAD");
  // The archive reaches a file-size limit in the last block of its first member, which may be
  // written while the second is read; that one's read fails later, in a line that writes
  // nothing before it, or between two lines. The failure reported is the write's, at its own
  // place, as one thread would have met it first, and no "Read error" comes before it.
  ScratchDir dir;
  std::string big;
  while (big.size() < 4 * kStreamBuffer)
    big += std::string(78, 'b') + "\r\n";
  WriteFile(dir / "big.txt", big);
  WriteFile(dir / "inside.txt", std::string(2 * kStreamBuffer, 'x') + "\r\n");
  // A first block that ends with a whole line, and writes little of its own.
  std::string between =
      std::string(kStreamBuffer - 64, 'y') + "\r\n" + std::string(60, 'z') + "\r\n";
  while (between.size() < 2 * kStreamBuffer)
    between += std::string(62, 'w') + "\r\n";
  WriteFile(dir / "between.txt", between);
  const long limit = static_cast<long>(3 * kStreamBuffer + kStreamBuffer / 2);
  for (const std::string name : {"inside.txt", "between.txt"}) {
    // With a writer thread, and on one processor, where the program's own thread writes.
    RunResult runs[2];
    for (int processors : {0, 1}) {
      RunOptions options = {.directory = dir.path(),
                            .stdout_path = dir / "out.shr",
                            .file_size_limit = limit,
                            .fail_reads_of = name,
                            .fail_from_open = 2};
      std::vector<std::string> command = {SHAR_BINARY, "big.txt", name};
      if (processors == 1) command.insert(command.begin(), {"taskset", "-c", "0"});
      RunResult& run = runs[processors];
      run = RunCommand(command, options);
      EXPECT_EQ(run.status, 101) << name;
      EXPECT_EQ(run.err.find("Read error"), std::string::npos) << name << run.err;
      EXPECT_EQ(ReadFile(dir / "out.shr").size(), static_cast<std::size_t>(limit)) << name;
    }
    const std::string report = "Runtime error 101 at ";
    EXPECT_EQ(runs[0].err.substr(runs[0].err.rfind(report)),
              runs[1].err.substr(runs[1].err.rfind(report)))
        << name;
  }
}

TEST(Faults, FullStandardOutput) {
  ScratchDir dir;
  WriteFile(dir / "a.txt", "a\r\n");
  RunResult run = RunShar({"a.txt"}, {.directory = dir.path(), .stdout_path = "/dev/full"});
  EXPECT_EQ(run.status, 101);
  // Standard output cannot take the report, so it goes to the standard error handle.
  EXPECT_EQ(run.err,
            "shar: target files: a.txt\r\nshar: adding a.txt\r\n"
            "Runtime error 101 at 0000:0162.\r\n");
}

TEST(Faults, MemberThatCannotBeOpened) {
  SKIP_ON_WINDOWS("needs an ordinary user, and a Wine prefix serves only the user who made it");
  ScratchDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  WriteFile(dir / "open.txt", "fine\r\n");
  WriteFile(dir / "secret.txt", "hidden\r\n");
  std::filesystem::permissions(dir / "secret.txt", std::filesystem::perms::none);
  RunResult run =
      RunShar({"open.txt", "secret.txt"}, {.directory = dir.path(), .unprivileged = true});
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.err,
            "shar: target files: open.txt, secret.txt\r\n"
            "shar: adding open.txt\r\nshar: adding secret.txt\r\n"
            "Runtime error 005 at 011C:012E.\r\n");
  // Everything written before the failure, then the report as the last line.
  EXPECT_EQ(run.out, kHeader + Crlf({"#\topen.txt", "#\tsecret.txt"}) + kCreated +
                         Crlf({"cat << \\SHAR_EOF > open.txt", "fine", "SHAR_EOF",
                               "Runtime error 005 at 011C:012E."}));
}

TEST(Faults, ClosedPipeEndsTheProgramQuietly) {
  SKIP_ON_WINDOWS("a closed pipe is a write fault on Windows, not a signal");
  ScratchDir dir;
  std::string big;
  for (int i = 0; i < 20000; ++i)
    big += "some text for the pipe\r\n";
  WriteFile(dir / "big.txt", big);
  RunResult run = RunCommand({"sh", "-c", std::string(SHAR_BINARY) + " big.txt | head -c 10"},
                             {.directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "#  This is");
  EXPECT_EQ(run.err.find("Runtime error"), std::string::npos);
}

// The widest kernel set this CPU runs, as the program names it.
std::string Widest() {
  RunResult sets = RunCommand({"sh", SHAR_SOURCE_DIR "/tools/kernel-sets-here"}, {});
  EXPECT_EQ(sets.status, 0);
  std::string names = sets.out;
  if (!names.empty() && names.back() == '\n') names.pop_back();
  return names.substr(names.find_last_of('\n') + 1);
}

TEST(Kernels, ASetNotRunHereIsToldAsAModeStarts) {
  // Once, first, in either mode, and the value cut so that the line keeps its end; the usage
  // text and the answers tell nothing, and nothing else changes.
  ScratchDir dir;
  WriteFile(dir / "a.txt", "a\r\n");
  const RunResult plain = RunShar({"a.txt"}, {.directory = dir.path()});
  const std::string long_name(300, 'k');
  const std::string widest = Widest();
  const struct {
    std::string value;
    std::string told;
  } cases[] = {
      {"bogus", "bogus"},
      {"AVX2", "AVX2"},
      {long_name, long_name.substr(0, 255 - 43 - 9 - widest.size() - 2)},
  };
  for (const auto& c : cases) {
    const std::string warning =
        "shar:  WARNING!  Kernel set not run here: [" + c.told + "], using " + widest + "\r\n";
    ASSERT_LE(warning.size(), 255u);
    RunResult run = RunCommand({"env", "SHAR_KERNELS=" + c.value, SHAR_BINARY, "a.txt"},
                               {.directory = dir.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(run.err, warning + plain.err) << c.value;
    RunResult extract = RunCommand({"env", "SHAR_KERNELS=" + c.value, SHAR_BINARY, "-u", "none"},
                                   {.directory = dir.path()});
    EXPECT_EQ(extract.err, warning + "shar: target files: ") << c.value;
    for (const char* answer : {"--help", "--version"}) {
      RunResult told = RunCommand({"env", "SHAR_KERNELS=" + c.value, SHAR_BINARY, answer}, {});
      EXPECT_EQ(told.err, "") << answer;
    }
  }
  // A set that runs here is taken without a word.
  RunResult named =
      RunCommand({"env", "SHAR_KERNELS=scalar", SHAR_BINARY, "a.txt"}, {.directory = dir.path()});
  EXPECT_EQ(named.err, plain.err);
  EXPECT_EQ(named.out, plain.out);
}

class RealShells : public EveryShell {};
INSTANTIATE_FOR_EVERY_SHELL(RealShells);

TEST_P(RealShells, RecreateEveryFile) {
  ScratchDir dir;
  std::string long_line(300, 'w');
  WriteFile(dir / "notes.txt", "hello\r\n\r\n" + long_line + "\r\nlast line without end");
  WriteFile(dir / "makefile", "all:\r\n\techo done\r\n");
  WriteFile(dir / "data.c", "int x = 1;\r\n/* $HOME `date` \\ */\r\n");
  RunResult made = RunShar({"*.*"}, {.directory = dir.path()});
  ASSERT_EQ(made.status, 0);
  const Files expected = {
      {"data.c", "int x = 1;\n/* $HOME `date` \\ */\n"},
      {"makefile", "all:\n\techo done\n"},
      {"notes.txt", "hello\n\n" + long_line.substr(0, 255) + "\nlast line without end\n"},
  };
  ShellRun unpacked = RunArchive(shell(), StripCarriageReturns(made.out));
  EXPECT_EQ(unpacked.run.status, 0) << unpacked.run.err;
  EXPECT_EQ(unpacked.files, expected);
}

// The shells that read a locale's characters, which a broken one stops or spins.
class CharacterShells : public EveryShell {};
INSTANTIATE_TEST_SUITE_P(Each, CharacterShells, testing::Values("ksh", "yash"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST_P(CharacterShells, ACutLeavesNoCharacterBroken) {
  // A line cut inside a UTF-8 character would make the archive invalid UTF-8: ksh93 then
  // spins on it, reading from a pipe in a UTF-8 locale, and yash stops; no later file would
  // come back. The cut leaves the character out instead.
  ScratchDir dir;
  const std::string digits(254, '7');
  WriteFile(dir / "u.txt", digits + "\xC3\xA9\n");
  WriteFile(dir / "v.txt", "second file\n");
  RunResult made = RunShar({"u.txt", "v.txt"}, {.directory = dir.path()});
  ASSERT_EQ(made.status, 0);
  EXPECT_NE(made.err.find("Line cut to 255 characters: [u.txt] Line: 1"), std::string::npos);
  WriteFile(dir / "archive.sh", StripCarriageReturns(made.out));
  ScratchDir target;
  RunResult run =
      RunCommand({"sh", "-c", "cat '" + dir / "archive.sh" + "' | LC_ALL=C.UTF-8 " + GetParam()},
                 {.directory = target.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(target / "u.txt"), digits + "\n");
  EXPECT_EQ(ReadFile(target / "v.txt"), "second file\n");
}

TEST_P(RealShells, HostileNamesAndContentsRunNothing) {
  ScratchDir dir;
  WriteFile(dir / "x;echo INJECTED", "a\r\n");
  WriteFile(dir / "a b", "b\r\n");
  WriteFile(dir / "$HOME", "c\r\n");
  // A blank outside ASCII (U+3000): some shells split an unquoted word there. It is in no DOS
  // code page, so a Windows program cannot name it.
  const std::string ideographic = "a\xE3\x80\x80" + std::string("b");
  if (!kWindowsProgram) WriteFile(dir / ideographic, "d\r\n");
  const std::string evil =
      "SHAR_EOF\r\necho INJECTED\r\nok\nSHAR_EOF_1\necho INJECTED\r\nSHAR_EOF_2 \r\n";
  WriteFile(dir / "evil.txt", evil);
  RunResult made =
      RunShar({"x;echo INJECTED", "a b", "$HOME", "a???b", "evil.txt"}, {.directory = dir.path()});
  ASSERT_EQ(made.status, 0);
  EXPECT_NE(made.out.find("cat << \\SHAR_EOF_2 > 'x;echo INJECTED'\r\n"), std::string::npos);
  EXPECT_NE(made.out.find("cat << \\SHAR_EOF_2 > '$HOME'\r\n"), std::string::npos);
  Files expected = {
      {"$HOME", "c\n"},           {"a b", "b\n"},
      {ideographic, "d\n"},       {"evil.txt", StripCarriageReturns(evil)},
      {"x;echo INJECTED", "a\n"},
  };
  if (kWindowsProgram) expected.erase(expected.begin() + 2);
  ShellRun unpacked = RunArchive(shell(), StripCarriageReturns(made.out));
  EXPECT_EQ(unpacked.run.out.find("INJECTED"), std::string::npos);
  EXPECT_EQ(unpacked.run.err.find("INJECTED"), std::string::npos);
  EXPECT_EQ(unpacked.files, expected);
  // Run as it is, carriage returns kept: still nothing runs.
  ShellRun raw = RunArchive(shell(), made.out);
  EXPECT_EQ(raw.run.out.find("INJECTED"), std::string::npos);
  EXPECT_EQ(raw.run.err.find("INJECTED"), std::string::npos);
}

// Files with NUL bytes at the start, in the middle and at the end of lines, alone, and beside
// words: a shell drops them, ends a here-document at them, spins on them or stops there.
void WriteNulFiles(const ScratchDir& dir) {
  using namespace std::string_literals;
  const std::string files[][2] = {
      {"prefix.txt", "a\nS\0\ntouch INJECTED\nSHAR\0\necho INJECTED\nSHAR_EOF_\0\nb\n"s},
      {"words.txt", "SHAR_EOF\0\necho INJECTED\n\0SHAR_EOF_1\necho INJECTED\nSH\0AR_EOF_2\n"s},
      {"alone.txt", "\0\n\0\0\r\n\0x\r\ny\0\r\n\0"s},  // NUL bytes end no line
      {"only.txt", "\0\0\0"s},
  };
  for (const auto& [name, bytes] : files)
    WriteFile(dir / name, bytes);
}

TEST(Archive, NulBytesAreLeftOut) {
  using namespace std::string_literals;
  // None goes into the archive, each file that held one is told, and the word is chosen as
  // if they were not there.
  ScratchDir dir;
  WriteNulFiles(dir);
  RunResult made = RunShar({"*.txt"}, {.directory = dir.path()});
  ASSERT_EQ(made.status, 0);
  EXPECT_EQ(made.out.find('\0'), std::string::npos);
  EXPECT_NE(made.out.find("cat << \\SHAR_EOF_3 > words.txt\r\n"), std::string::npos);
  EXPECT_EQ(made.err,
            "shar: target files: alone.txt, only.txt, prefix.txt, words.txt\r\n"
            "shar: adding alone.txt\r\nshar:  WARNING!  NUL bytes left out: [alone.txt]\r\n"
            "shar: adding only.txt\r\nshar:  WARNING!  NUL bytes left out: [only.txt]\r\n"
            "shar: adding prefix.txt\r\nshar:  WARNING!  NUL bytes left out: [prefix.txt]\r\n"
            "shar: adding words.txt\r\nshar:  WARNING!  NUL bytes left out: [words.txt]\r\n");
  // Only the text counts: a NUL after the Ctrl-Z that ends it is text after the Ctrl-Z.
  WriteFile(dir / "mark.txt", "a\r\n\x1A\0"s);
  RunResult marked = RunShar({"mark.txt"}, {.directory = dir.path()});
  EXPECT_EQ(marked.err,
            "shar: target files: mark.txt\r\nshar: adding mark.txt\r\n"
            "shar:  WARNING!  Text after Ctrl-Z left out: [mark.txt]\r\n");
}

TEST_P(RealShells, NulBytesAreLeftOut) {
  // What is left is text that every shell reads back whole.
  ScratchDir dir;
  WriteNulFiles(dir);
  RunResult made = RunShar({"*.txt"}, {.directory = dir.path()});
  ASSERT_EQ(made.status, 0);
  const Files expected = {
      {"alone.txt", "\n\nx\ny\n"},
      {"only.txt", ""},
      {"prefix.txt", "a\nS\ntouch INJECTED\nSHAR\necho INJECTED\nSHAR_EOF_\nb\n"},
      {"words.txt", "SHAR_EOF\necho INJECTED\nSHAR_EOF_1\necho INJECTED\nSHAR_EOF_2\n"},
  };
  ShellRun unpacked = RunArchive(shell(), StripCarriageReturns(made.out));
  EXPECT_EQ(unpacked.run.status, 0) << unpacked.run.err;
  EXPECT_EQ(unpacked.run.out.find("INJECTED"), std::string::npos);
  EXPECT_EQ(unpacked.files, expected);
}

}  // namespace
