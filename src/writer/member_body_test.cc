#include "writer/member_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tests/line_model.h"
#include "../tests/scratch.h"

namespace {

using namespace std::string_literals;

struct Copied {
  std::string body;  // what was written
  bool whole = true;
  long lines = 0;
  long first_cut = 0;
  bool nul_left_out = false;
};

// The text of a file as create mode reads it: up to its first Ctrl-Z, NUL bytes left out.
std::string TextOf(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::erase(text, '\0');
  return text;
}

// Feeds `bytes` (as the reader gives them: up to the first Ctrl-Z) to a copy in blocks of
// `block` bytes, stopping at `stop_word`.
Copied Copy(const std::string& bytes, std::size_t block, std::int64_t stop_word = -1) {
  ScratchDir dir;
  OutputText out;
  platform::File file;
  EXPECT_EQ(platform::CreateExclusive(dir / "body", file), 0);
  out.Attach(file);
  BodyCopy copy(&out, stop_word);
  std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1A'));
  Copied result;
  for (std::size_t at = 0; result.whole && at < text.size(); at += block)
    result.whole = copy.Add(text.substr(at, block));
  if (result.whole) result.whole = copy.Finish();
  EXPECT_EQ(out.Flush(), 0);
  EXPECT_EQ(out.Close(), 0);
  result.body = ReadFile(dir / "body");
  result.lines = copy.lines;
  result.first_cut = copy.first_cut;
  result.nul_left_out = copy.nul_left_out();
  return result;
}

TEST(BodyCopy, WritesTheLinesTheReaderGivesAsDosLines) {
  const std::string a255(255, 'a'), a300(300, 'a');
  struct Case {
    std::string name, bytes, body;
    long first_cut;
  };
  const Case cases[] = {
      {"dos lines", "one\r\ntwo\r\n", "one\r\ntwo\r\n", 0},
      {"bare line feeds", "one\ntwo\n\nthree", "one\r\ntwo\r\n\r\nthree\r\n", 0},
      {"carriage returns alone", "one\rtwo\r", "one\r\ntwo\r\n", 0},
      {"line feed then carriage return", "a\n\rb\r\n", "a\r\n\r\nb\r\n", 0},
      {"mixed", "a\r\nb\nc\rd\r\r\ne", "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n", 0},
      {"line of 255", a255 + "\nx\r\n", a255 + "\r\nx\r\n", 0},
      {"cut, ended by CR LF", "x\r\n" + a300 + "\r\ny", "x\r\n" + a255 + "\r\ny\r\n", 2},
      {"cut, ended by LF", a300 + "\ny\n" + a300 + "\n", a255 + "\r\ny\r\n" + a255 + "\r\n", 1},
      {"cut, ended by CR", "x\ny\n" + a300 + "\rz", "x\r\ny\r\n" + a255 + "\r\nz\r\n", 3},
      {"cut, ended by the text", a300, a255 + "\r\n", 1},
      {"Ctrl-Z ends the text",
       "a\r\nb\x1A"
       "c\r\n",
       "a\r\nb\r\n", 0},
      {"NUL bytes are left out", "\0a\0\nb\0\0"s, "a\r\nb\r\n", 0},
      {"NUL bytes make no line", "a\r\n\0\0"s, "a\r\n", 0},
      {"NUL bytes alone make no body", "\0\0\0"s, "", 0},
      {"NUL bytes end no line", "a\r\0\nb\0\rc"s, "a\r\nb\r\nc\r\n", 0},
      {"NUL bytes count toward no 255", std::string(100, '\0') + a255 + "\0\n"s, a255 + "\r\n", 0},
      {"a NUL byte after the 255th", a255 + "\0b\n"s, a255 + "\r\n", 1},
  };
  for (const Case& c : cases) {
    const bool nul = c.bytes.find('\0') < c.bytes.find('\x1A');
    for (std::size_t block : {1, 2, 3, 7, 64, 100000}) {
      Copied copied = Copy(c.bytes, block);
      EXPECT_TRUE(copied.whole) << c.name;
      EXPECT_EQ(copied.body, c.body) << c.name << ", blocks of " << block;
      EXPECT_EQ(copied.first_cut, c.first_cut) << c.name << ", blocks of " << block;
      EXPECT_EQ(copied.lines, static_cast<long>(ModelLines(TextOf(c.bytes)).size())) << c.name;
      EXPECT_EQ(copied.nul_left_out, nul) << c.name;
    }
  }
  // A NUL after the Ctrl-Z is no part of the text.
  EXPECT_FALSE(Copy("a\r\n\x1A\0"s, 1).nul_left_out);
}

TEST(BodyCopy, StopsBeforeALineThatIsTheWord) {
  struct Case {
    std::string name, bytes, body;
  };
  const Case cases[] = {
      {"a whole line", "a\r\nSHAR_EOF_2\r\necho INJECTED\r\n", "a\r\n"},
      {"after a line feed", "a\nb\nSHAR_EOF_2\necho INJECTED\n", "a\r\nb\r\n"},
      {"the last line, without end", "a\r\nSHAR_EOF_2", "a\r\n"},
      {"hidden by NUL bytes", "a\r\nSHAR\0_EOF_2\0\r\necho INJECTED\r\n"s, "a\r\n"},
      {"a NUL first", "a\n\0SHAR_EOF_2\r\necho INJECTED\r\n"s, "a\r\n"},
      {"NUL bytes that would make a line of their own", "a\n\0\rSHAR_EOF_2\0\0\r\nx\r\n"s,
       "a\r\n\r\n"},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {1, 5, 100000}) {
      Copied copied = Copy(c.bytes, block, 2);
      EXPECT_FALSE(copied.whole) << c.name;
      EXPECT_EQ(copied.body, c.body) << c.name << ", blocks of " << block;
    }
  }
  // Other words pass.
  Copied copied = Copy("SHAR_EOF\r\nSHAR_EOF_3\nSHAR_EOF_2 \r\n x", 4, 2);
  EXPECT_TRUE(copied.whole);
  EXPECT_EQ(copied.body, "SHAR_EOF\r\nSHAR_EOF_3\r\nSHAR_EOF_2 \r\n x\r\n");
}

// The words that the lines of `bytes` equal, found by WordSearch in blocks of `block` bytes.
std::vector<bool> FoundWords(const std::string& bytes, std::size_t block) {
  TakenWords words;
  WordSearch search(words);
  std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1A'));
  for (std::size_t at = 0; at < text.size(); at += block)
    search.Add(text.substr(at, block));
  search.Finish();
  return words.taken;
}

TEST(WordSearch, FindsEveryWordTheLinesEqual) {
  const std::string cases[] = {
      "SHAR_EOF",
      "SHAR_EOF\r\nSHAR_EOF_3\nSHAR_EOF_2 \r\n x",
      "a\rSHAR_EOF_1\rSHAR_EOF_4\n\nSHAR_EOF_2\r\n",
      "SSHAR_EOF\nxSHAR_EOF_1\nSHAR_EOF_1x\nSHAR_EOF_01\nSHAR_EOF_\n",
      "S\nSH\nSHAR_EOF_" + std::string(18, '9') + "\nSHAR_EOF_" + std::string(19, '1') + "\n",
      "SHAR\0_EOF_5\0\n\0SHAR_EOF_6\n\0\0\n\0S\0H\0A\0R\0_\0E\0O\0F\0_\0"
      "7"s,
      "x\r\0\nSHAR_EOF_8\r\n\x1ASHAR_EOF_9\r\n"s,
      std::string(300, 'S') + "\nSHAR_EOF_1\n" + std::string(300, '\0') + "SHAR_EOF_2",
  };
  for (const std::string& bytes : cases) {
    TakenWords model;
    for (const std::string& line : ModelLines(TextOf(bytes)))
      if (std::int64_t number = WordNumber(line); number >= 0) model.Note(number);
    for (std::size_t block : {1, 2, 3, 5, 11, 28, 29, 100000})
      EXPECT_EQ(FoundWords(bytes, block), model.taken)
          << testing::PrintToString(bytes) << ", blocks of " << block;
  }
}

TEST(WordNumber, WordsAsAShellSeesThem) {
  struct Case {
    std::string line;
    std::int64_t number;
  };
  const Case cases[] = {
      {"SHAR_EOF", 0},
      {"SHAR_EOF_1", 1},
      {"SHAR_EOF_120", 120},
      {"SHAR_EOF_" + std::string(18, '9'), 999999999999999999},
      {"SHAR_EOF_" + std::string(19, '1'), -1},
      {"SHAR_EOF_01", -1},
      {"SHAR_EOF_", -1},
      {"SHAR_EOF ", -1},
      {" SHAR_EOF", -1},
      {"XSHAR_EOF", -1},
      {"SHAR_EOF_1x", -1},
      {"SHAR_EOF_-1", -1},
      {"", -1},
      {"SHAR_EOF_99999999999999999999", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WordNumber(c.line), c.number) << testing::PrintToString(c.line);
  EXPECT_EQ(WordText(0).view(), "SHAR_EOF");
  EXPECT_EQ(WordText(12).view(), "SHAR_EOF_12");
}

TEST(TakenWords, SmallestFreeNumber) {
  TakenWords words;
  EXPECT_EQ(words.SmallestFree(), 0);
  for (std::int64_t number :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{3}, std::int64_t{-1}, kWordWindow + 5})
    words.Note(number);
  EXPECT_EQ(words.SmallestFree(), 2);
  words.Note(2);
  EXPECT_EQ(words.SmallestFree(), 4);
  // A window that is all taken has no answer; the next window starts where it ends.
  for (std::int64_t number = 0; number < kWordWindow; ++number)
    words.Note(number);
  EXPECT_EQ(words.SmallestFree(), -1);
  TakenWords next{kWordWindow, {}};
  next.Note(kWordWindow);
  EXPECT_EQ(next.SmallestFree(), kWordWindow + 1);
}

}  // namespace
