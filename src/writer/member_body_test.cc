/*
 * Runs short texts through BodyCopy and compares the bytes that reach a scratch file with those a
 * table expects. Copy() carries each text along the whole path: cut at its first Ctrl-Z, fed in
 * blocks, finished, flushed, closed and read back. The tables repeat each text with several block
 * sizes, so a line end, a run of NUL bytes or a stop word split between two calls must give the
 * same result as an unsplit one. The parameterized tests repeat this for each kernel set; the test
 * of large counts needs no file.
 */
#include "writer/member_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kernel_sets.h"
#include "tests/line_model.h"
#include "tests/scratch.h"

namespace {

class BodyCopyKernels : public KernelSets {};
INSTANTIATE_TEST_SUITE_P(Every, BodyCopyKernels, EverySet(), KernelSetLabel);

using namespace std::string_literals;

// What one copy left behind, gathered after its stream is closed so that the tests can compare
// plain values.
struct Copied {
  std::string body;  // what was written
  // False once the copy has met its stop word; the body then holds just the lines before it.
  bool whole = true;
  long lines = 0;
  // Counted from 1, so 0 means that no line was longer than 255 bytes.
  long first_cut = 0;
  bool nul_left_out = false;
};

// The text of a file as create mode reads it: up to its first Ctrl-Z, NUL bytes left out.
std::string TextOf(const std::string& bytes) {
  // Without a Ctrl-Z, find() gives npos and substr() takes the whole string.
  std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::erase(text, '\0');
  return text;
}

// `text` with a carriage return before every bare line feed.
std::string DosOf(const std::string& text) {
  std::string dos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test for i == 0 keeps the look back inside the string. "a\nb\r\n" becomes "a\r\nb\r\n":
    // the first line feed gains a carriage return, the second already has one.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) dos += '\r';
    dos += text[i];
  }
  return dos;
}

// Feeds `bytes` (as the reader gives them: up to the first Ctrl-Z) to a copy in blocks of
// `block` bytes, stopping at `stop_word`.
Copied Copy(const std::string& bytes, std::size_t block, std::int64_t stop_word = -1) {
  ScratchDir dir;
  OutputStream out;
  platform::File file;
  bool ignored = false;
  EXPECT_EQ(platform::CreateExclusive(dir / "body", file, ignored), 0);
  out.Attach(file);
  BodyCopy copy(&out, stop_word);
  std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1A'));
  Copied result;
  // The last block may be shorter, as substr() stops at the end of the text. No block follows one
  // that Add refused.
  for (std::size_t at = 0; result.whole && at < text.size(); at += block)
    result.whole = copy.Add(text.substr(at, block));
  // Finish ends a last line that has no line end, and that line can itself be the stop word, so
  // its answer counts as much as Add's.
  if (result.whole) result.whole = copy.Finish();
  // Flushed after a stopped copy too, since the lines before the word must still reach the file.
  EXPECT_EQ(out.Flush(Site::kBodyLine), 0);
  EXPECT_EQ(out.Close(), 0);
  result.body = ReadFile(dir / "body");
  result.lines = copy.lines;
  result.first_cut = copy.first_cut;
  result.nul_left_out = copy.nul_left_out();
  return result;
}

TEST_P(BodyCopyKernels, WritesTheLinesTheReaderGivesAsDosLines) {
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
    // npos is the largest value, so this holds for a NUL with no Ctrl-Z after it and fails where
    // there is no NUL at all.
    const bool nul = c.bytes.find('\0') < c.bytes.find('\x1A');
    // Blocks of 1 part every CR from its LF; 100000 is longer than any case, so the text arrives
    // in one call.
    for (std::size_t block : {1, 2, 3, 7, 64, 100000}) {
      Copied copied = Copy(c.bytes, block);
      EXPECT_TRUE(copied.whole) << c.name;
      EXPECT_EQ(copied.body, c.body) << c.name << ", blocks of " << block;
      EXPECT_EQ(copied.first_cut, c.first_cut) << c.name << ", blocks of " << block;
      // The model splits the text after its NUL bytes are gone, so a line made of nothing else
      // must not be counted.
      EXPECT_EQ(copied.lines, static_cast<long>(ModelLines(TextOf(c.bytes)).size())) << c.name;
      EXPECT_EQ(copied.nul_left_out, nul) << c.name;
    }
  }
  // A NUL after the Ctrl-Z is no part of the text.
  EXPECT_FALSE(Copy("a\r\n\x1A\0"s, 1).nul_left_out);
}

TEST(BodyCopy, CountsPastTwoToTheThirtyFirst) {
  // A file of more than 2^31 lines counts on: its count is started just below.
  BodyCopy copy(nullptr, -1);
  // Three lines take the count from 2^31 - 1 to 2^31 + 2. The third is the one that is cut, so
  // `first_cut` must equal the final count.
  copy.lines = (std::int64_t{1} << 31) - 1;
  std::string lines = "a\r\nb\r\n" + std::string(300, 'c') + "\r\n";
  EXPECT_TRUE(copy.Add(lines));
  EXPECT_TRUE(copy.Finish());
  EXPECT_EQ(copy.lines, (std::int64_t{1} << 31) + 2);
  EXPECT_EQ(copy.first_cut, (std::int64_t{1} << 31) + 2);
}

TEST_P(BodyCopyKernels, StopsBeforeALineThatIsTheWord) {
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
    // Blocks of 1 and 5 spread the ten bytes of SHAR_EOF_2 over several calls, so the match has to
    // be carried from one to the next.
    for (std::size_t block : {1, 5, 100000}) {
      Copied copied = Copy(c.bytes, block, 2);
      EXPECT_FALSE(copied.whole) << c.name;
      EXPECT_EQ(copied.body, c.body) << c.name << ", blocks of " << block;
    }
  }
  // Other words pass.
  Copied copied = Copy("SHAR_EOF\r\nSHAR_EOF_3\nSHAR_EOF_2 \r\n x", 4, 2);
  // SHAR_EOF is too short, SHAR_EOF_3 has another number, and a trailing space makes the third
  // line differ from the word.
  EXPECT_TRUE(copied.whole);
  EXPECT_EQ(copied.body, "SHAR_EOF\r\nSHAR_EOF_3\r\nSHAR_EOF_2 \r\n x\r\n");
  // The first word, SHAR_EOF itself, stops a copy too, in a run of lines or alone.
  std::string lines;
  // Each of the 200 lines begins with the stop word yet is longer than it, and the line ends
  // alternate between LF and CR LF.
  for (int i = 0; i < 200; ++i)
    lines += "SHAR_EOF_" + std::to_string(i + 1) + (i % 2 ? "\r\n" : "\n");
  for (std::size_t block : {1, 64, 100000}) {
    Copied stopped = Copy(lines + "SHAR_EOF\r\necho INJECTED\r\n", block, 0);
    EXPECT_FALSE(stopped.whole) << block;
    EXPECT_EQ(stopped.body, DosOf(lines)) << block;
  }
}

}  // namespace
