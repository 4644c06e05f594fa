#include "text/text_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../tests/scratch.h"

namespace {

// Every line of `bytes`, read as the archive reader and writer read them.
std::vector<std::string> ReadLines(const std::string& bytes) {
  ScratchDir dir;
  WriteFile(dir / "f", bytes);
  InputText input;
  EXPECT_EQ(input.Open(dir / "f"), 0);
  std::vector<std::string> lines;
  LineText line;
  for (;;) {
    bool at_end = false;
    EXPECT_EQ(input.EndOfFile(at_end), 0);
    if (at_end) break;
    EXPECT_EQ(input.ReadLine(line), 0);
    lines.emplace_back(line.view());
  }
  EXPECT_EQ(input.Close(), 0);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(ReadLine, LineRules) {
  const std::string a255(255, 'a');
  const std::string feeds = [] {
    std::string s;
    for (int i = 0; i < 200; ++i)
      s += "x\n";
    return s;
  }();
  struct Case {
    std::string name, bytes;
    Lines expected;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"crlf lines", "a\r\nb\r\n", {"a", "b"}},
      {"last line without end", "a\r\nb", {"a", "b"}},
      {"empty line", "\r\n", {""}},
      {"carriage return alone ends a line", "a\rb", {"a", "b"}},
      {"two carriage returns give an empty line", "a\r\r\nb", {"a", "", "b"}},
      {"line feed not after a carriage return is kept", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"line feeds only: 255 taken, rest to the carriage return skipped",
       feeds + "\r\nlast\r\n",
       {feeds.substr(0, 255), "last"}},
      {"Ctrl-Z ends the file",
       "a\r\nb\x1A"
       "c\r\nd",
       {"a", "b"}},
      {"Ctrl-Z first",
       "\x1A"
       "abc\r\n",
       {}},
      {"line of exactly 255", a255 + "\r\nnext\r\n", {a255, "next"}},
      {"longer line is cut", a255 + "bc\r\nnext", {a255, "next"}},
      {"cut line then Ctrl-Z",
       a255 + "b\x1A"
              "c",
       {a255}},
      {"255 then Ctrl-Z", a255 + "\x1A", {a255}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadLines(c.bytes), c.expected) << c.name;
}

TEST(ReadLine, AcrossBufferBoundaries) {
  // A long line whose rest spans several buffer fills, then lines that straddle the edges.
  std::string bytes = std::string(200000, 'x') + "\r\n";
  Lines expected = {std::string(255, 'x')};
  for (int i = 0; i < 30000; ++i) {
    std::string line = std::to_string(i) + std::string(i % 97, '-');
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  EXPECT_EQ(ReadLines(bytes), expected);
}

TEST(ReadLine, ClosedStream) {
  InputText input;
  LineText line;
  bool at_end = false;
  EXPECT_EQ(input.ReadLine(line), kStreamNotOpen);
  EXPECT_EQ(input.EndOfFile(at_end), kStreamNotOpen);
  EXPECT_EQ(input.Close(), kStreamNotOpen);
  EXPECT_EQ(input.Open("/nonexistent/file"), platform::kFileNotFound);
}

TEST(OutputText, WritesBytesInOrder) {
  ScratchDir dir;
  std::string expected;
  {
    OutputText out;
    EXPECT_EQ(out.WriteText("x"), kStreamNotOpen);
    int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    out.Attach(platform::File{fd});
    const std::string big(100000, 'b');
    for (int i = 0; i < 5000; ++i) {
      std::string line = "line " + std::to_string(i);
      ASSERT_EQ(out.WriteLine(line), 0);
      expected += line + "\r\n";
      if (i % 1000 == 0) {
        ASSERT_EQ(out.WriteText(big), 0);
        expected += big;
      }
    }
    ASSERT_EQ(out.Flush(), 0);
    ASSERT_EQ(out.Close(), 0);
    EXPECT_EQ(out.Close(), kStreamNotOpen);
  }
  EXPECT_EQ(ReadFile(dir / "out"), expected);
}

TEST(SiteLocation, EverySiteHasItsOwnPlace) {
  std::set<std::string> seen;
  for (int i = 0; i <= static_cast<int>(Site::kMemberFlush); ++i) {
    std::string location = SiteLocation(static_cast<Site>(i));
    EXPECT_EQ(location.size(), 9u);
    EXPECT_TRUE(seen.insert(location).second) << location;
  }
}

}  // namespace
