#include "streams/input_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/line_model.h"
#include "tests/scratch.h"

namespace {

// Every line of `bytes`, read as the archive reader reads them, with how each ended.
std::vector<ModelLine> ReadLines(const std::string& bytes) {
  ScratchDir dir;
  WriteFile(dir / "f", bytes);
  InputStream input;
  EXPECT_EQ(input.Open(dir / "f"), 0);
  std::vector<ModelLine> lines;
  LineText line;
  LineFacts facts;
  for (;;) {
    bool at_end = false;
    EXPECT_EQ(input.EndOfFile(at_end), 0);
    if (at_end) break;
    EXPECT_EQ(input.ReadLine(line, facts), 0);
    lines.push_back({std::string(line.view()), facts.cut, facts.ending == LineEnding::kFeed});
  }
  EXPECT_EQ(input.Close(), 0);
  return lines;
}

// A line as the table writes it: "text", then " cut" and " LF" where they apply.
ModelLine L(std::string text, bool cut = false, bool feed = false) { return {text, cut, feed}; }
constexpr bool kCut = true, kWhole = false, kFeed = true;

TEST(ReadLine, LineRules) {
  const std::string a255(255, 'a');
  struct Case {
    std::string name, bytes;
    std::vector<ModelLine> expected;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"crlf lines", "a\r\nb\r\n", {L("a"), L("b")}},
      {"last line without end", "a\r\nb", {L("a"), L("b")}},
      {"empty line", "\r\n", {L("")}},
      {"bare line feeds",
       "a\nb\n\nc",
       {L("a", kWhole, kFeed), L("b", kWhole, kFeed), L("", kWhole, kFeed), L("c")}},
      {"carriage return alone ends a line", "a\rb", {L("a"), L("b")}},
      {"two carriage returns give an empty line", "a\r\r\nb", {L("a"), L(""), L("b")}},
      {"line feed then carriage return", "a\n\rb\r\n", {L("a", kWhole, kFeed), L(""), L("b")}},
      {"mixed ends",
       "a\r\nb\nc\rd\n\r\n",
       {L("a"), L("b", kWhole, kFeed), L("c"), L("d", kWhole, kFeed), L("")}},
      {"Ctrl-Z ends the file",
       "a\r\nb\x1A"
       "c\r\nd",
       {L("a"), L("b")}},
      {"Ctrl-Z first",
       "\x1A"
       "abc\r\n",
       {}},
      {"line of exactly 255", a255 + "\r\nnext\r\n", {L(a255), L("next")}},
      {"line of exactly 255 at the end", a255, {L(a255)}},
      {"cut, ended by CR LF", a255 + "bc\r\nnext", {L(a255, kCut), L("next")}},
      {"cut, ended by CR", a255 + "bc\rnext", {L(a255, kCut), L("next")}},
      {"cut, ended by LF", a255 + "bc\nnext", {L(a255, kCut, kFeed), L("next")}},
      {"cut, ended by the end", a255 + "bc", {L(a255, kCut)}},
      {"cut, ended by Ctrl-Z",
       a255 + "b\x1A"
              "c",
       {L(a255, kCut)}},
      {"255 then Ctrl-Z", a255 + "\x1A", {L(a255)}},
  };
  for (const Case& c : cases) {
    std::vector<ModelLine> lines = ReadLines(c.bytes);
    EXPECT_EQ(ShowLines(lines), ShowLines(c.expected)) << c.name;
    EXPECT_EQ(ShowLines(lines), ShowLines(ModelLineFacts(c.bytes))) << c.name;
  }
}

TEST(ReadLine, AcrossBufferBoundaries) {
  // A line of every length that matters, with each kind of end, starting so many characters
  // before the edge of the buffer that its start, its 255th character or its end falls
  // on either side of the edge: the lines are those of the line rules.
  const std::string ends[] = {"\r\n", "\n", "\r", ""};
  for (const std::string& end : ends) {
    for (std::size_t length : {0, 254, 255, 256, 300}) {
      for (std::size_t before : {0, 1, 2, 254, 255, 256, 257}) {
        std::string bytes(kStreamBuffer - before - 1, 'a');
        bytes += '\n';
        bytes.append(length, 'b').append(end).append("next\r\nlast");
        EXPECT_EQ(ShowLines(ReadLines(bytes)), ShowLines(ModelLineFacts(bytes)))
            << testing::PrintToString(end) << ", " << length << " from " << before;
      }
    }
  }
}

TEST(ReadBlock, TellsTextAfterCtrlZ) {
  // Blocks as create mode takes them, split until a Ctrl-Z ends the text: whether the file
  // goes on after it, also where it is the last byte of a full read or in the next read.
  struct Case {
    std::string bytes;
    bool after;
  };
  const std::string full(kStreamBuffer - 1, 'a');
  const Case cases[] = {
      {"a\r\n\x1A", false},
      {"a\r\n\x1A\x1A", true},
      {"a\x1A"
       "b",
       true},
      {full + "\x1A", false},
      {full + "\x1A"
              "b",
       true},
      {full + "a\x1A", false},
      {full + "a\x1A"
              "b",
       true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "f", c.bytes);
    InputStream input;
    ASSERT_EQ(input.Open(dir / "f"), 0);
    LineSplitter lines(NulBytes::kKept);
    for (std::string_view block;
         !lines.ended_at_ctrl_z() && input.ReadBlock(block) == 0 && !block.empty();) {
      lines.Feed(block);
      while (lines.Next(RunLines::kDos, "").kind != LinePiece::kNone) {
      }
    }
    ASSERT_TRUE(lines.ended_at_ctrl_z()) << testing::PrintToString(c.bytes.substr(0, 20));
    EXPECT_EQ(input.TextAfterCtrlZ(lines.bytes_after_ctrl_z()), c.after)
        << c.bytes.size() << " bytes";
  }
}

TEST(ReadLine, ClosedStream) {
  InputStream input;
  LineText line;
  bool at_end = false;
  LineFacts facts;
  EXPECT_EQ(input.ReadLine(line, facts), kStreamNotOpen);
  EXPECT_EQ(input.EndOfFile(at_end), kStreamNotOpen);
  EXPECT_EQ(input.Close(), kStreamNotOpen);
  EXPECT_NE(input.Open("/nonexistent/file"), 0);
}

}  // namespace
