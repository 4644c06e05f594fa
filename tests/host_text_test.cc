// The host's own text through the built program: files with bare line feeds packed and
// unpacked without loss, every loss that the line rules still make told on standard error,
// the fatal report where the user sees it, and names and words kept whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "streams/streams.h"
#include "tests/harness.h"
#include "tests/scratch.h"

namespace {

// Up to `most` text files of this system that the line rules keep whole: no carriage return,
// Ctrl-Z or NUL, no line over 255 characters, a line feed at the end.
std::vector<std::string> HostTextFiles(std::size_t most) {
  std::vector<std::string> found;
  for (const char* directory : {"/usr/share/common-licenses", "/usr/include"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      if (found.size() == most) return found;
      if (!entry.is_regular_file(error) || entry.file_size(error) == 0) continue;
      std::string bytes = ReadFile(entry.path());
      bool keeps = bytes.back() == '\n' && bytes.find_first_of("\r\x1A") == std::string::npos &&
                   bytes.find('\0') == std::string::npos;
      for (std::size_t start = 0; keeps && start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        keeps = end - start <= 255;
        start = end + 1;
      }
      if (keeps) found.push_back(entry.path());
    }
  }
  return found;
}

// Text files of this system, named as DOS names them: as they are, and in their DOS forms.
struct HostFiles {
  Files lf, crlf;
};
HostFiles WriteHostFiles(const ScratchDir& dir) {
  std::vector<std::string> sources = HostTextFiles(24);
  EXPECT_GE(sources.size(), 8u) << "too few text files on this system";
  HostFiles files;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::string name = "F" + std::to_string(10 + i) + ".TXT";
    std::string bytes = ReadFile(sources[i]);
    WriteFile(dir / name, bytes);
    files.lf.emplace_back(name, bytes);
    files.crlf.emplace_back(name, DosText(bytes));
  }
  return files;
}

class HostTextShells : public EveryShell {};
INSTANTIATE_FOR_EVERY_SHELL(HostTextShells);

TEST_P(HostTextShells, LinuxFilesComeBackByteForByte) {
  ScratchDir dir;
  const HostFiles files = WriteHostFiles(dir);
  RunResult made = RunShar({"*.TXT"}, {.directory = dir.path()});
  ASSERT_EQ(made.status, 0);
  ShellRun unpacked = RunArchive(shell(), StripCarriageReturns(made.out));
  EXPECT_EQ(unpacked.run.status, 0) << unpacked.run.err;
  EXPECT_EQ(unpacked.files, files.lf);
}

TEST(HostText, LinuxFilesComeBackByteForByte) {
  ScratchDir dir;
  const HostFiles files = WriteHostFiles(dir);
  const Files& lf = files.lf;
  const Files& crlf = files.crlf;
  RunResult made = RunShar({"*.TXT"}, {.directory = dir.path()});
  ASSERT_EQ(made.status, 0);
  EXPECT_EQ(made.err.find("WARNING"), std::string::npos) << made.err;
  // Unpacked by the program itself, the same archive gives the DOS forms.
  ScratchDir target;
  WriteFile(target / "ALL.SHR", made.out);
  RunResult dos = RunShar({"-u", "all"}, {.directory = target.path()});
  EXPECT_EQ(dos.status, 0);
  std::filesystem::remove(target / "ALL.SHR");
  Files got;
  for (const auto& entry : std::filesystem::directory_iterator(target.path()))
    got.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, crlf);
  // And an archive made on Unix (its carriage returns gone) gives back the Unix files.
  ScratchDir unix_target;
  WriteFile(unix_target / "ALL.SHR", StripCarriageReturns(made.out));
  EXPECT_EQ(RunShar({"-u", "all"}, {.directory = unix_target.path()}).err.find("WARNING"),
            std::string::npos);
  std::filesystem::remove(unix_target / "ALL.SHR");
  got.clear();
  for (const auto& entry : std::filesystem::directory_iterator(unix_target.path()))
    got.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, lf);
}

const std::string kProcessing = "shar: target files: T.SHR\r\nshar: processing T.SHR\r\n";

struct ExtractCase {
  std::string name;
  std::string archive;  // the bytes of T.SHR
  std::string messages;
  Files files;
  Files existing = {};  // files in the directory before the run, left as they are
};

void RunExtractCases(const std::vector<ExtractCase>& cases) {
  for (const ExtractCase& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "T.SHR", c.archive);
    for (const auto& [name, bytes] : c.existing)
      WriteFile(dir / name, bytes);
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.err, kProcessing + c.messages) << c.name;
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      if (name != "T.SHR") files.emplace_back(name, ReadFile(entry.path()));
    }
    std::sort(files.begin(), files.end());
    Files expected = c.files;
    expected.insert(expected.end(), c.existing.begin(), c.existing.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected) << c.name;
  }
}

TEST(HostText, MembersKeepTheirLineEnds) {
  const std::string x300(300, 'x'), x255(255, 'x');
  RunExtractCases({
      {"bare line feeds stay bare",
       "#!/bin/sh\nsed 's/^X//' << 'E' > unix.c\nXint a;\nX\nE\nexit 0\n",
       "  Member: UNIX.C\r\n",
       {{"UNIX.C", "int a;\n\n"}}},
      {"every other end becomes CR LF",
       "#\r\ncat << \\E > MIXED\r\ncrlf\r\nlf\nalone\r\rlast\r\nE\r\ncat << \\E > OPEN\nend",
       "  Member: MIXED\r\n  Member: OPEN\r\n"
       "shar:  WARNING!  Archive ends inside member: [OPEN] Line: 10\r\n",
       {{"MIXED", "crlf\r\nlf\nalone\r\n\r\nlast\r\n"}, {"OPEN", "end\r\n"}}},
      {"the first cut line of each member is told, just before it is written",
       "#\ncat << \\E > A\n" + x300 + "\n" + x300 + "\r\nE\ncat << \\E > B\nb\n" + x300 + "\nE\n",
       "  Member: A\r\nshar:  WARNING!  Line cut to 255 characters: [A] Line: 3\r\n"
       "  Member: B\r\nshar:  WARNING!  Line cut to 255 characters: [B] Line: 8\r\n",
       {{"A", x255 + "\n" + x255 + "\r\n"}, {"B", "b\n" + x255 + "\n"}}},
      {"a member that is not written tells nothing",
       "#\ncat << \\E > KEEP\n" + x300 + "\nno end",
       "  Member: KEEP\r\nshar: File Exists: [KEEP] Line: 2\r\n",
       {},
       {{"KEEP", "old"}}},
  });
}

TEST(HostText, LargeMembersAsTheLineRulesGiveThem) {
  // Bodies over many input buffers, whose lines of every length and end fall on every side of
  // the buffers' edges: each member holds what the line rules make of its lines.
  const std::string ends[] = {"\r\n", "\n", "\r", "\r\n", "\n"};
  for (std::string lead : {"", "X", "--"}) {
    std::string archive = "#\nsed 's/^" + lead + "//' << 'E' > BIG\n";
    if (lead.empty()) archive = "#\ncat << \\E > BIG\n";
    std::string member;
    for (int i = 0; i < 40000; ++i) {
      const std::string& end = ends[i % 5];
      std::string text = std::to_string(i) + std::string((i * 37) % 300, 'a' + i % 26);
      archive += lead + text + end;
      member += text.substr(0, 255 - lead.size()) + (end == "\n" ? "\n" : "\r\n");
    }
    archive += "E\n";
    ScratchDir dir;
    WriteFile(dir / "T.SHR", archive);
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
    EXPECT_EQ(run.status, 0) << lead;
    EXPECT_EQ(run.err, kProcessing +
                           "  Member: BIG\r\n"
                           "shar:  WARNING!  Line cut to 255 characters: [BIG] Line: 10\r\n")
        << lead;
    EXPECT_EQ(ReadFile(dir / "BIG"), member) << lead;
  }
}

TEST(HostText, CutLinesAtTheBufferEdgeAreTold) {
  // A long member line that starts a little before, at or after the edge of the archive
  // reader's buffer, its 255th character and its end on either side of it.
  constexpr long kEdge = kStreamBuffer;
  const std::string head = "#\ncat << \\E > A\n";
  for (long length : {256L, 300L}) {
    for (long from : {-300L, -257L, -256L, -255L, -254L, -2L, -1L, 0L, 1L}) {
      std::string filler;
      long lines = 0;
      for (long left = kEdge + from - static_cast<long>(head.size()); left > 0; ++lines) {
        long line = std::min(left, 100L);
        filler += std::string(line - 1, 'f') + "\n";
        left -= line;
      }
      ScratchDir dir;
      WriteFile(dir / "T.SHR", head + filler + std::string(length, 'x') + "\nE\n");
      RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
      const std::string label = std::to_string(length) + " at " + std::to_string(from);
      EXPECT_EQ(run.err, kProcessing +
                             "  Member: A\r\nshar:  WARNING!  Line cut to 255 characters: [A] "
                             "Line: " +
                             std::to_string(lines + 3) + "\r\n")
          << label;
      EXPECT_TRUE(ReadFile(dir / "A") == filler + std::string(255, 'x') + "\n") << label;
    }
  }
}

TEST(HostText, NamesAndWordsKeptWhole) {
  RunExtractCases({
      {"a period that comes back after the directory goes",
       "#\ncat << \\E > sub/.bashrc\nalias x=y\nE\n",
       "shar:  WARNING!  Ignoring Output name path: [SUB/]\r\n"
       "shar:  WARNING!  Replacing period in filename: [.BAS]\r\n"
       "shar:  WARNING!  Output name amended from [SUB/.BASHRC] to [_BAS]\r\n"
       "  Member: _BAS\r\n",
       {{"_BAS", "alias x=y\n"}}},
      {"a long here-document word ends its member",
       "#\nsed 's/^X//' << 'END-of-src/util/strings.c' > strings.c\nXone\n"
       "XEND-of-src/util/strings.c\nEND-of-src/util/strings.c\n"
       "cat << \\END-of-a-very-long-word > NEXT\nEND-of-a-very-long-w\nnext\n"
       "END-of-a-very-long-word\n",
       "  Member: STRINGS.C\r\n  Member: NEXT\r\n",
       {{"NEXT", "END-of-a-very-long-w\nnext\n"},
        {"STRINGS.C", "one\nEND-of-src/util/strings.c\n"}}},
  });
}

TEST(HostText, MessagesNameTheWholePath) {
  ScratchDir dir;
  const std::string name(120, 'n');
  WriteFile(dir / ("sub/" + name + ".txt"), "x\n");
  WriteFile(dir / ("sub/" + name + ".shr"), "#\necho hi\n");
  RunResult made = RunShar({"sub/*.txt"}, {.directory = dir.path()});
  EXPECT_EQ(made.status, 0);
  // The target report keeps its 80-character line; the other messages show the path whole.
  EXPECT_EQ(made.err, "shar: target files: " + name.substr(0, 80) + "\r\nshar: adding SUB/" + name +
                          ".txt\r\n");
  RunResult unpacked = RunShar({"-u", "sub/*.shr"}, {.directory = dir.path()});
  EXPECT_EQ(unpacked.err, "shar: target files: " + name.substr(0, 80) +
                              "\r\nshar: processing SUB/" + name + ".shr\r\nhi\r\n");
}

TEST(HostText, TheFatalReportIsSeen) {
  SKIP_ON_WINDOWS(
      "needs an ordinary user, which a Wine prefix does not serve, and a console, which a "
      "pseudo-terminal is not");
  ScratchDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  WriteFile(dir / "secret.shr", "#\r\necho hi\r\n");
  std::filesystem::permissions(dir / "secret.shr", std::filesystem::perms::none);
  const std::string report = "Runtime error 005 at 01E7:003D.\r\n";
  const std::string messages = "shar: target files: secret.shr\r\nshar: processing secret.shr\r\n";
  // A file or a pipe on standard output: the report is there and on standard error.
  RunResult to_file = RunShar({"-u", "secret"}, {.directory = dir.path(), .unprivileged = true});
  EXPECT_EQ(to_file.status, 5);
  EXPECT_EQ(to_file.out, report);
  EXPECT_EQ(to_file.err, messages + report);
  RunResult to_pipe = RunCommand({"sh", "-c", ReachableShar() + " -u secret | cat"},
                                 {.directory = dir.path(), .unprivileged = true});
  EXPECT_EQ(to_pipe.out, report);
  EXPECT_EQ(to_pipe.err, messages + report);
  // A terminal shows it once.
  RunResult to_terminal =
      RunShar({"-u", "secret"}, {.directory = dir.path(), .unprivileged = true, .terminal = true});
  EXPECT_EQ(to_terminal.status, 5);
  EXPECT_EQ(to_terminal.out, report);
  EXPECT_EQ(to_terminal.err, messages);
}

}  // namespace
