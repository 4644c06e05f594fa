// Archives no packer would write: binary bytes, huge lines, a Ctrl-Z first, cut command
// lines, bodies that never end, thousands of members. Each gives the
// messages the line and command rules make of it, status 0, and touches nothing outside the
// current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/scratch.h"

namespace {

using namespace std::string_literals;

// What standard error starts with in each run here, since Unpack names every archive T.SHR; a test
// appends only the messages of its own archive.
const std::string kProcessing = "shar: target files: T.SHR\r\nshar: processing T.SHR\r\n";

// The files leave out T.SHR itself and are sorted by name, so that they compare equal to a sorted
// list of expected members.
struct Outcome {
  RunResult run;
  std::vector<std::pair<std::string, std::string>> files;  // what the run made
};

// Unpacks `archive` as T.SHR in a directory of its own, and checks that nothing appeared
// beside that directory.
Outcome Unpack(const std::string& archive) {
  ScratchDir top;
  // The run works one level below the scratch directory, so a member that escaped to the parent
  // would show up there as a second entry.
  std::filesystem::path work = top.path() / "work";
  WriteFile((work / "T.SHR").string(), archive);
  Outcome outcome;
  outcome.run = RunShar({"-u", "t"}, {.directory = work.string()});
  for (const auto& entry : std::filesystem::directory_iterator(top.path()))
    EXPECT_EQ(entry.path(), work) << "made outside the current directory";
  for (const auto& entry : std::filesystem::directory_iterator(work)) {
    std::string name = entry.path().filename().string();
    // is_regular_file follows links, so a link to a regular file would pass without the second
    // test.
    EXPECT_TRUE(entry.is_regular_file() && !entry.is_symlink()) << name;
    if (name != "T.SHR") outcome.files.emplace_back(name, ReadFile(entry.path()));
  }
  // A directory is listed in no particular order.
  std::sort(outcome.files.begin(), outcome.files.end());
  return outcome;
}

TEST(BadArchives, Table) {
  const std::string x100k(100000, 'x');
  // The part before the > is 9 + 246 = 255 characters, so a cut to 255 drops exactly "> X" and
  // leaves a command without a target.
  const std::string cut_command = "cat << \\E" + std::string(246, ' ') + "> X";  // 258 long
  const std::string binary = "\x01\x02\xFF\xFE\x80 \x7F"s;
  struct Case {
    std::string name, archive, messages;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const Case cases[] = {
      {"binary bytes and NULs",
       "#\r\n"s + binary + "\0\0tail\r\ncat << \\E > BIN\r\n\0\xFF\0\r\nE\r\n"s,
       "Unknown sh cmd: [" + binary + "\0\0tail]\r\n  Member: BIN\r\n"s,
       {{"BIN", "\0\xFF\0\r\n"s}}},
      {"a line of 100 KB is cut to 255",
       "#\r\necho " + x100k + "\r\ncat << \\E > BIG\r\n" + x100k + "\r\nE\r\n",
       std::string(250, 'x') +
           "\r\n  Member: BIG\r\nshar:  WARNING!  Line cut to 255 characters: [BIG] Line: 4\r\n",
       {{"BIG", std::string(255, 'x') + "\r\n"}}},
      {"no carriage return at all: Unix lines, kept in the member",
       "#\necho hi\ncat << \\E > A\nx\n\nE\n",
       "hi\r\n  Member: A\r\n",
       {{"A", "x\n\n"}}},
      {"hundreds of empty Unix lines",
       "#" + std::string(300, '\n').append("echo hi\n"),
       "hi\r\n",
       {}},
      {"Ctrl-Z first", "\x1A#\r\ncat << \\E > A\r\nx\r\nE\r\n", "", {}},
      {"Ctrl-Z inside a body ends the archive there",
       "#\r\ncat << \\E > A\r\none\r\ntw\x1Ao\r\nE\r\ncat << \\E > B\r\nE\r\n",
       "  Member: A\r\nshar:  WARNING!  Archive ends inside member: [A] Line: 4\r\n",
       {{"A", "one\r\ntw\r\n"}}},
      {"a command line of 255 characters",
       "#\r\necho " + std::string(250, 'e') + "\r\n",
       std::string(250, 'e') + "\r\n",
       {}},
      {"a command line cut before its >",
       "#\r\n" + cut_command + "\r\nx\r\nE\r\n",
       "shar: Format Error Line: 2\r\n",
       {}},
      {"a body that never ends",
       "#\r\nsed 's/^X//' << 'E' > OPEN\r\nXone\r\nXtwo\r\nXthree",
       "  Member: OPEN\r\nshar:  WARNING!  Archive ends inside member: [OPEN] Line: 5\r\n",
       {{"OPEN", "one\r\ntwo\r\nthree\r\n"}}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory, so members named A in several cases never meet an existing
    // file.
    Outcome outcome = Unpack(c.archive);
    EXPECT_EQ(outcome.run.status, 0) << c.name;
    EXPECT_EQ(outcome.run.out, "") << c.name;
    EXPECT_EQ(outcome.run.err, kProcessing + c.messages) << c.name;
    EXPECT_EQ(outcome.files, c.files) << c.name;
  }
}

TEST(BadArchives, TenThousandMembers) {
  std::string archive = "#\r\n";
  std::string messages;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 10000; ++i) {
    std::string name = "M";
    name += std::to_string(i);
    // A member takes three lines, and its body is its own name, so that bodies swapped between
    // members would be noticed.
    archive += "cat << \\E > " + name + "\r\n" + name + "\r\nE\r\n";
    messages += "  Member: " + name + "\r\n";
    files.emplace_back(name, name + "\r\n");
  }
  // A second member of one name is refused, the first kept.
  archive += "cat << \\E > m5\r\nagain\r\nE\r\n";
  messages += "  Member: M5\r\nshar: File Exists: [M5] Line: 30002\r\n";
  // The loop adds names in number order, but Unpack sorts them as text, where M10 comes before M2.
  std::sort(files.begin(), files.end());
  Outcome outcome = Unpack(archive);
  EXPECT_EQ(outcome.run.status, 0);
  EXPECT_EQ(outcome.run.err, kProcessing + messages);
  EXPECT_EQ(outcome.files, files);
}

}  // namespace
