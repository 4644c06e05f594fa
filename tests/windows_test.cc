// The Windows build under Wine against the Linux build: on the same inputs they write the
// same standard output and standard error, end with the same status and leave the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/scratch.h"

namespace {

// Gives each regular file below `dir` as its relative path and its bytes. The relative path leaves
// out the scratch directory's random name, which would make two equal trees differ. Directories
// have no entry of their own, so an empty one goes unnoticed.
Files FilesOf(const std::filesystem::path& dir) {
  Files files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files.emplace_back(entry.path().lexically_relative(dir).string(), ReadFile(entry.path()));
  // Directory iteration comes in no fixed order, so the lists can be compared only once sorted.
  std::sort(files.begin(), files.end());
  return files;
}

struct Both {
  RunResult linux_run, windows_run;
  Files linux_files, windows_files;
};

// Runs both programs with `args`, each in a copy of the files `make` puts in a directory.
template <typename Make>
Both RunBoth(const std::vector<std::string>& args, Make make) {
  Both both;
  // Each program gets a directory of its own, so that neither finds files the other has left.
  ScratchDir linux_dir, windows_dir;
  make(linux_dir);
  make(windows_dir);
  both.linux_run = RunCommand(
      [&] {
        // RunCommand takes the whole command line, so the program goes in front of `args`.
        std::vector<std::string> argv = {SHAR_LINUX_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
      }(),
      {.directory = linux_dir.path()});
  both.windows_run = RunShar(args, {.directory = windows_dir.path()});
  // The files are read before the return, which removes both scratch directories.
  both.linux_files = FilesOf(linux_dir.path());
  both.windows_files = FilesOf(windows_dir.path());
  return both;
}

// Each check is an EXPECT, so one failure still shows the other three results; `label` tells which
// arguments were in use.
void ExpectSame(const Both& both, const std::string& label) {
  EXPECT_EQ(both.windows_run.status, both.linux_run.status) << label;
  EXPECT_EQ(both.windows_run.out, both.linux_run.out) << label;
  EXPECT_EQ(both.windows_run.err, both.linux_run.err) << label;
  EXPECT_EQ(both.windows_files, both.linux_files) << label;
}

void MakeTexts(const ScratchDir& dir) {
  WriteFile(dir / "notes.txt", "Notes for Monday\r\n\r\nThe meeting moved to ten.\r\n");
  // The line of 300 bytes is longer than the 255 that one line piece may hold.
  WriteFile(dir / "todo.txt", "Buy milk\r\nCall the office\r\n" + std::string(300, 't') + "\r\n");
  WriteFile(dir / "makefile", "all:\r\n\tcc -o hello hello.c\r\n");
  // The first line of this text is itself a word used to end a here-document.
  WriteFile(dir / "evil.c", "SHAR_EOF\r\nX\r\n");
  WriteFile(dir / "empty.txt", "");
  // The text goes on after a Ctrl-Z and has no line end. The escape stops at the 't' because that
  // is no hex digit; a letter from a to f there would become part of it.
  WriteFile(dir / "sub/inner.txt", "inside\r\nZ\x1Atrailing");
}

TEST(LinuxAndWindows, SameArchives) {
  // Two of these runs find nothing by name: "nothing.*" matches none of the files, and the last
  // has no arguments.
  const std::vector<std::vector<std::string>> runs = {
      {"*.txt", "makefile"}, {"*.*"}, {"notes.txt", "NOTES.TXT", "sub\\*.*"}, {"nothing.*"}, {}};
  for (const std::vector<std::string>& args : runs) {
    std::string label;
    for (const std::string& arg : args)
      label += arg + " ";
    ExpectSame(RunBoth(args, MakeTexts), label);
  }
}

TEST(LinuxAndWindows, SameMembers) {
  auto make = [](const ScratchDir& dir) {
    WriteFile(dir / "PACK.SHR", Crlf({
                                    "From: someone",
                                    "#!/bin/sh",
                                    "echo shar: extracting \"'name.c'\"",
                                    "if test -f 'name.c'",
                                    "then",
                                    "\techo will not over-write",
                                    "else",
                                    "sed 's/^X//' << 'SHAR_EOF' > 'name.c'",
                                    "Xint main() {",
                                    "X  return 0;",
                                    "X}",
                                    "SHAR_EOF",
                                    "fi",
                                    "cat << \\E > sub\\longfilename.text",
                                    "long",
                                    "E",
                                    "cat << \\E > ../up.txt",
                                    "up",
                                    "E",
                                    "cat << \\E > exists.txt",
                                    "new",
                                    "E",
                                    "rm -rf /",
                                    "cat",
                                }));
    // The archive's exists.txt differs from this name only in case; comparing names and bytes
    // shows whether both programs treat the clash alike.
    WriteFile(dir / "Exists.TXT", "old\r\n");
  };
  // The argument lacks the extension and the capitals of PACK.SHR.
  ExpectSame(RunBoth({"-u", "pack"}, make), "-u pack");
  ExpectSame(RunBoth({"-u"}, make), "-u");
}

TEST(LinuxAndWindows, ADrivePrefixNamesThatDrive) {
  // Wine shows the Linux file system as drive Z.
  ScratchDir dir;
  WriteFile(dir / "a.txt", "a\r\n");
  // A directory /tmp/shar-test-1 becomes Z:\tmp\shar-test-1.
  std::string windows_path = "Z:" + dir.path().string();
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  RunResult run = RunShar({windows_path + "\\*.TXT"}, {});
  EXPECT_EQ(run.status, 0);
  std::string upper = windows_path + "\\";
  // Only the directory part is put in capitals: the expected name is Z:\TMP\SHAR-TEST-1\a.txt,
  // with the file's own name as it is on disk.
  for (char& c : upper)
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  EXPECT_EQ(run.err, "shar: target files: a.txt\r\nshar: adding " + upper + "a.txt\r\n");
}

}  // namespace
