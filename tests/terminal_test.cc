// Messages on a terminal: no control byte that comes from outside the program, an archive
// above all, reaches the screen as it is; where standard error is no terminal, every byte is
// written as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness.h"
#include "tests/scratch.h"

namespace {

using namespace std::string_literals;

TEST(Terminal, ControlBytesFromAnArchiveAreShown) {
  SKIP_ON_WINDOWS("a terminal of the host's");
  const std::string archive = Crlf({
      "#",
      "echo \x1b]0;pwned\x07 title",
      "echo tab\tstays, DEL\x7f goes, CSI \xc2\x9b"
      "2J",
      "rm\x1b[2J",
      "cat << \\E > a\x1b[31m",
      "x",
      "E",
      "sed 's/^X//' << \\E > LEAD",
      "Xfine",
      "no lead\x08",
  });
  const std::string raw =
      "shar: target files: T.SHR\r\nshar: processing T.SHR\r\n"
      "\x1b]0;pwned\x07 title\r\n"
      "tab\tstays, DEL\x7f goes, CSI \xc2\x9b"
      "2J\r\n"
      "Unknown sh cmd: [rm\x1b[2J]\r\n"
      "  Member: A\x1b[31M\r\nshar: Create error: [A\x1b[31M] Line: 5\r\n"
      "  Member: LEAD\r\nshar: Missing LeadChars: [no lead\x08] Line: 10\r\n";
  const std::string shown =
      "shar: target files: T.SHR\r\nshar: processing T.SHR\r\n"
      "^[]0;pwned^G title\r\n"
      "tab\tstays, DEL^? goes, CSI M-BM-^[2J\r\n"
      "Unknown sh cmd: [rm^[[2J]\r\n"
      "  Member: A^[[31M\r\nshar: Create error: [A^[[31M] Line: 5\r\n"
      "  Member: LEAD\r\nshar: Missing LeadChars: [no lead^H] Line: 10\r\n";
  for (bool on_terminal : {true, false}) {
    ScratchDir dir;
    WriteFile(dir / "T.SHR", archive);
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path(), .error_terminal = on_terminal});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, on_terminal ? shown : raw);
  }
}

TEST(Terminal, ControlBytesFromArgumentsAndSettingsAreShown) {
  SKIP_ON_WINDOWS("a terminal of the host's");
  // A directory an argument names, and the value of SHAR_KERNELS; the archive on standard
  // output keeps every byte.
  ScratchDir dir;
  WriteFile(dir / "d\x1b/a.txt", "a\r\n");
  RunResult run = RunCommand({"env", "SHAR_KERNELS=\x1bx", SHAR_BINARY, "d\x1b/*.txt"},
                             {.directory = dir.path(), .error_terminal = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("shar:  WARNING!  Kernel set not run here: [^[x], using "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\r\nshar: target files: a.txt\r\nshar: adding D^[/a.txt\r\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  EXPECT_NE(run.out.find("cat << \\SHAR_EOF > a.txt\r\na\r\nSHAR_EOF\r\n"), std::string::npos);
}

}  // namespace
