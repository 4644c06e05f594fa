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
  std::vector<bool> taken;
};

// Feeds `bytes` (as the reader gives them: up to the first Ctrl-Z) to a copy in blocks of
// `block` bytes, stopping at `stop_word`.
Copied Copy(const std::string& bytes, std::size_t block, std::int64_t stop_word = -1) {
  ScratchDir dir;
  OutputText out;
  platform::File file;
  EXPECT_EQ(platform::CreateExclusive(dir / "body", file), 0);
  out.Attach(file);
  TakenWords words;
  BodyCopy copy(&out, &words, stop_word);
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
  result.taken = words.taken;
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
      {"NUL bytes are text", "\0a\0\n"s, "\0a\0\r\n"s, 0},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {1, 2, 3, 7, 64, 100000}) {
      Copied copied = Copy(c.bytes, block);
      EXPECT_TRUE(copied.whole) << c.name;
      EXPECT_EQ(copied.body, c.body) << c.name << ", blocks of " << block;
      EXPECT_EQ(copied.first_cut, c.first_cut) << c.name << ", blocks of " << block;
      EXPECT_EQ(copied.lines, static_cast<long>(ModelLines(c.bytes).size())) << c.name;
    }
  }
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
      {"cut to the word", "a\n" + std::string(245, '\0') + "SHAR_EOF_29\r\nx\r\n", "a\r\n"},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {1, 5, 100000}) {
      Copied copied = Copy(c.bytes, block, 2);
      EXPECT_FALSE(copied.whole) << c.name;
      EXPECT_EQ(copied.body, c.body) << c.name << ", blocks of " << block;
    }
  }
  // Other words pass, and are noted.
  Copied copied = Copy("SHAR_EOF\r\nSHAR_EOF_3\nSHAR_EOF_2 \r\n x", 4, 2);
  EXPECT_TRUE(copied.whole);
  EXPECT_EQ(copied.taken, (std::vector<bool>{true, false, false, true}));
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
      {"\0SHAR_EOF"s, 0},
      {"SHAR_EOF\0"s, 0},
      {"SH\0AR_EOF_\0"
       "7"s,
       7},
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
