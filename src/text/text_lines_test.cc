#include "text/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tests/line_model.h"
#include "../tests/scratch.h"

namespace {

// Every line of `bytes`, read as the archive reader reads them, with how each ended.
std::vector<ModelLine> ReadLines(const std::string& bytes) {
  ScratchDir dir;
  WriteFile(dir / "f", bytes);
  InputText input;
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
  // before the edge of the 64 KiB buffer that its start, its 255th character or its end falls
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

TEST(ReadLine, TellsTextAfterCtrlZ) {
  struct Case {
    std::string bytes;
    bool after;
  };
  const Case cases[] = {
      {"a\r\n", false},
      {"a\r\n\x1A", false},
      {"a\r\n\x1A\x1A", true},
      {"a\x1A"
       "b",
       true},
      {std::string(kStreamBuffer - 1, 'a') + "\x1A", false},
      {std::string(kStreamBuffer - 1, 'a') + "\x1A"
                                             "b",
       true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "f", c.bytes);
    InputText input;
    ASSERT_EQ(input.Open(dir / "f"), 0);
    for (std::string_view block; input.ReadBlock(block) == 0 && !block.empty();) {
    }
    EXPECT_EQ(input.TextAfterCtrlZ(), c.after) << testing::PrintToString(c.bytes);
  }
}

TEST(FindLineBreak, FirstCarriageReturnOrLineFeed) {
  for (std::size_t at = 0; at < 40; ++at) {
    for (char c : {'\r', '\n'}) {
      std::string bytes(40, 'x');
      bytes[at] = c;
      if (at + 3 < bytes.size()) bytes[at + 3] = '\r';
      EXPECT_EQ(FindLineBreak(bytes.data(), bytes.size()), at);
      EXPECT_EQ(FindLineBreak(bytes.data(), at), at);
    }
  }
}

TEST(ReadLine, ClosedStream) {
  InputText input;
  LineText line;
  bool at_end = false;
  LineFacts facts;
  EXPECT_EQ(input.ReadLine(line, facts), kStreamNotOpen);
  EXPECT_EQ(input.EndOfFile(at_end), kStreamNotOpen);
  EXPECT_EQ(input.Close(), kStreamNotOpen);
  EXPECT_NE(input.Open("/nonexistent/file"), 0);
}

TEST(OutputText, WritesDosLines) {
  // A run of lines ended by CR LF or a bare LF, longer than the buffer, is made half a buffer
  // at a time: each bare LF gets its CR, also where the pieces part a CR LF, and no other
  // byte changes.
  const std::size_t half = kStreamBuffer / 2;
  for (std::size_t cr : {half - 2, half - 1, half}) {
    std::string lines, expected;
    while (lines.size() + 100 < cr) {
      lines += std::string(60, 'a') + "\n";
      expected += std::string(60, 'a') + "\r\n";
    }
    const std::string last(cr - lines.size(), 'b');
    lines += last + "\r\n";
    expected += last + "\r\n";
    for (int i = 0; i < 4000; ++i) {
      const std::string text(i % 50, 'c');
      lines += text + (i % 2 ? "\n" : "\r\n");
      expected += text + "\r\n";
    }
    ScratchDir dir;
    OutputText out;
    platform::File file;
    ASSERT_EQ(platform::CreateExclusive(dir / "out", file), 0);
    out.Attach(file);
    ASSERT_EQ(out.WriteText("head\r\n"), 0);
    ASSERT_EQ(out.WriteDosLines(lines), 0);
    ASSERT_EQ(out.WriteDosLines("\n\n\r\n"), 0);
    ASSERT_EQ(out.Flush(), 0);
    ASSERT_EQ(out.Close(), 0);
    EXPECT_TRUE(ReadFile(dir / "out") == "head\r\n" + expected + "\r\n\r\n\r\n") << cr;
  }
}

TEST(OutputText, WritesLinesWithoutTheirLeads) {
  // Lines longer in all than the buffer, whose leads fall on every side of the place where
  // the buffer is full, also when the buffer has less room than a lead when they start: each
  // line loses its lead, and nothing else.
  for (std::size_t head : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                           kStreamBuffer - 2, kStreamBuffer - 1}) {
    std::string lines, expected;
    for (int i = 0; lines.size() < 3 * kStreamBuffer; ++i) {
      const std::string text(i % 41, 'w');
      const std::string end = i % 2 ? "\n" : "\r\n";
      lines += "XYZ" + text + end;
      expected += text + end;
    }
    ScratchDir dir;
    OutputText out;
    platform::File file;
    ASSERT_EQ(platform::CreateExclusive(dir / "out", file), 0);
    out.Attach(file);
    ASSERT_EQ(out.WriteText(std::string(head, 'h')), 0);
    ASSERT_EQ(out.WriteWithoutLeads(lines, 3), 0);
    ASSERT_EQ(out.Flush(), 0);
    ASSERT_EQ(out.Close(), 0);
    EXPECT_TRUE(ReadFile(dir / "out") == std::string(head, 'h') + expected) << head;
  }
}

TEST(OutputText, WritesBytesInOrder) {
  ScratchDir dir;
  std::string expected;
  {
    OutputText out;
    EXPECT_EQ(out.WriteText("x"), kStreamNotOpen);
    platform::File file;
    ASSERT_EQ(platform::CreateExclusive(dir / "out", file), 0);
    out.Attach(file);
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

}  // namespace
