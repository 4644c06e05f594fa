#include "filelist/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/scratch.h"

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A path as the search gives it back: with "/" between directories.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Every match of `pattern`: its stored name (or, with `paths`, where the host finds it).
std::vector<std::string> Search(const std::string& pattern, bool paths = false) {
  std::vector<std::string> matches;
  DirectorySearch search;
  SearchResult found;
  for (int status = SearchFirst(pattern, search, found); status == 0;
       status = SearchNext(search, found))
    matches.push_back(paths ? found.host_path : found.name);
  return matches;
}
std::vector<std::string> SearchNames(const std::string& pattern) { return Search(pattern); }
std::vector<std::string> SearchPaths(const std::string& pattern) { return Search(pattern, true); }

TEST(WildcardMatch, DosRules) {
  struct Case {
    std::string_view pattern, disk;
    bool expected;
  };
  const Case cases[] = {
      {"*.*", "anything.at.all", true},
      {"*.*", "noextension", true},
      {"*", "noextension", true},
      {"*", "name.txt", false},
      {"*.", "noextension", true},
      {"*.", "trailing.", true},
      {"*.", "name.txt", false},
      {"*.TXT", "notes.txt", true},
      {"*.TXT", "NOTES.TxT", true},
      {"*.TXT", "notes.txt2", false},
      {"*.TXT", "a.b.txt", false},  // the extension starts at the first period
      {"*.B.TXT", "a.b.txt", true},
      {"NOTES.TXT", "notes.txt", true},
      {"NOTES.TXT", "notes.tx", false},
      {"NOTES", "notes.", true},
      {"N?TES.TXT", "notes.txt", true},
      {"NOTE?.TXT", "note.txt", true},  // "?" matches nothing at the end of a part
      {"?OTE.TXT", "ote.txt", false},
      {"N*S.TXT", "nothing.txt", true},                  // what follows "*" in a part is ignored
      {"LONGFILENAME.TEXT", "longfilename.text", true},  // no 8.3 limits
      {"A??", "a", true},
      {"A??", "abcd", false},
      {"\xC9.TXT", "\xE9.txt", true},  // bytes above 127 fold as UpperText does
      // The name as it stands matches too, where upper-casing it again would change it.
      {"\xC9.TXT", "\xC9.TXT", true},
      {"Wj.TXT", "Wj.TXT", true},
      {"W?.TXT", "W\xC9.TXT", true},
      {"\xC9.TXT", "\xC9.txt", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.disk), c.expected) << c.pattern << " vs " << c.disk;
}

TEST(DirectorySearch, LooksUpEveryDirectoryWithoutCase) {
  ScratchDir dir;
  WriteFile(dir / "Sub/Deeper/notes.txt", "x");
  WriteFile(dir / "Sub/deeper2/zz", "z");
  std::string base = Slashed(dir.path().string());
  using Paths = std::vector<std::string>;
  // Where the system finds names without regard to case, a directory keeps the case typed.
  const std::string sub = kWindows ? "/SUB/" : "/Sub/";
  EXPECT_EQ(SearchPaths(base + "/SUB/DEEPER/NOTES.TXT"),
            (Paths{base + sub + (kWindows ? "DEEPER" : "Deeper") + "/notes.txt"}));
  EXPECT_EQ(SearchPaths(base + "\\SUB\\\\deeper2\\ZZ"), (Paths{base + sub + "deeper2/zz"}));
  EXPECT_EQ(SearchPaths(base + "/SUB/MISSING/*.*"), Paths{});
  InDirectory in(dir.path());
  // A drive prefix names that drive where there are drives, else the current directory.
  EXPECT_EQ(SearchPaths("C:SUB\\DEEPER\\*.*"),
            (Paths{kWindows ? "C:SUB/DEEPER/notes.txt" : "./Sub/Deeper/notes.txt"}));
  EXPECT_EQ(SearchPaths("SUB/deeper2/ZZ"), (Paths{"." + sub + "deeper2/zz"}));
  if (!kWindows) {
    // What is wanted is already upper case.
    EXPECT_EQ(SearchPaths("sub/deeper2/zz"), Paths{});
  }
}

#ifndef _WIN32
TEST(DirectorySearch, ExactNameFirstThenTheSmallestFolded) {
  // Only a system that tells cases apart holds both.
  ScratchDir dir;
  WriteFile(dir / "Sub/Deeper/notes.txt", "x");
  WriteFile(dir / "Sub/Deeper/NOTES.TXT", "y");
  WriteFile(dir / "Sub/deeper/zz", "z");
  std::string base = dir.path().string();
  using Paths = std::vector<std::string>;
  EXPECT_EQ(SearchPaths(base + "/SUB/DEEPER/NOTES.TXT"),
            (Paths{base + "/Sub/Deeper/NOTES.TXT", base + "/Sub/Deeper/notes.txt"}));
  EXPECT_EQ(SearchPaths(base + "\\SUB\\\\deeper\\ZZ"), (Paths{base + "/Sub/deeper/zz"}));
}

TEST(DirectorySearch, DeliversOnlyWhatDosCouldHold) {
  ScratchDir dir;
  WriteFile(dir / "b.txt", "b");
  WriteFile(dir / "A.TXT", "a");
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "empty.txt", "");
  WriteFile(dir / ".hidden.txt", "h");
  WriteFile(dir / "ctl\x01.txt", "c");
  WriteFile(dir / "del\x7F.txt", "c");
  WriteFile(dir / "sub.txt/inner", "i");
  ASSERT_EQ(symlink("b.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("missing", (dir / "dangling.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub.txt", (dir / "dirlink.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
  std::string base = dir.path().string();
  // Byte order of the stored names; empty files are found (the list leaves them out).
  EXPECT_EQ(SearchNames(base + "/*.TXT"),
            (std::vector<std::string>{"A.TXT", "a.txt", "b.txt", "empty.txt", "link.txt"}));
  EXPECT_EQ(SearchNames(base + "/A.TXT"), (std::vector<std::string>{"A.TXT", "a.txt"}));
  EXPECT_EQ(SearchNames(base + "/SUB.TXT/*.*"), (std::vector<std::string>{"inner"}));
  EXPECT_TRUE(SearchNames(base + "/NOWHERE/*.*").empty());
  EXPECT_TRUE(SearchNames(base + "/").empty());

  DirectorySearch search;
  SearchResult found;
  ASSERT_EQ(SearchFirst(base + "/B.TXT", search, found), 0);
  EXPECT_EQ(found.size, 1u);
  EXPECT_EQ(found.host_path, base + "/b.txt");
  EXPECT_EQ(SearchNext(search, found), platform::kFileNotFound);
}
#else
TEST(DirectorySearch, DeliversOnlyWhatDosCouldHold) {
  ScratchDir dir;
  WriteFile(dir / "b.txt", "b");
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "empty.txt", "");
  WriteFile(dir / "hidden.txt", "h");
  WriteFile(dir / "system.txt", "s");
  WriteFile(dir / "sub.txt/inner", "i");
  ASSERT_TRUE(SetFileAttributesA((dir / "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA((dir / "system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
  std::string base = Slashed(dir.path().string());
  EXPECT_EQ(SearchNames(base + "/*.TXT"),
            (std::vector<std::string>{"a.txt", "b.txt", "empty.txt"}));
  EXPECT_EQ(SearchNames(base + "/SUB.TXT/*.*"), (std::vector<std::string>{"inner"}));
  EXPECT_TRUE(SearchNames(base + "/NOWHERE/*.*").empty());
  DirectorySearch search;
  SearchResult found;
  ASSERT_EQ(SearchFirst(base + "/B.TXT", search, found), 0);
  EXPECT_EQ(found.size, 1u);
  EXPECT_EQ(found.host_path, base + "/b.txt");
}
#endif

}  // namespace
