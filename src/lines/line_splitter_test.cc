#include "lines/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kernel_sets.h"
#include "tests/line_model.h"
#include "tests/split_lines.h"

namespace {

using namespace std::string_literals;

const RunLines kAllRuns[] = {RunLines::kNone, RunLines::kDos, RunLines::kDosOrFeed};

class LineSplitterKernels : public KernelSets {};
INSTANTIATE_TEST_SUITE_P(Every, LineSplitterKernels, EverySet(), KernelSetLabel);

// `count` lines that start with "X" and "--", of up to `longest` more characters, ended by CR LF
// or a bare LF.
std::string Prefixed(int count, int longest) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "X--" + std::string(i % (longest + 1), 'p') + (i % 3 ? "\r\n" : "\n");
  return text;
}

// Texts with every kind of line end beside every other, lines of 254 to 256 characters, lines
// cut inside UTF-8 characters and inside bytes that form none, and lines that are the word
// "SHAR" or start as it does.
std::vector<std::string> Texts() {
  const std::string a252(252, 'a'), a253(253, 'a'), a254(254, 'a'), a255(255, 'a'), a256(256, 'a');
  return {
      // Characters of two, three and four bytes across the 255th: left out whole.
      a254 + "\xC3\xA9x\r\n" + a253 + "\xE2\x82\xAC\n" + a252 + "\xF0\x9F\x98\x80yz",
      a253 + "\xE2\x82\xACmore\r" + a252 + "\xF4\x8F\xBF\xBF\r\n" + a253 + "\xC3\xA9\xC3\xA9",
      // No character: a broken sequence, an overlong form, a surrogate, past U+10FFFF, a
      // Latin-1 byte, a character whose rest the line end cuts off.
      a254 + "\xC3(\r\n" + a254 + "\xE0\x80\x80\n" + a253 + "\xED\xA0\x80\n" + a252 +
          "\xF4\x90\x80\x80\n" + a254 + "\xE9t\n" + a254 + "\xC3\r\n" + a253 + "\xE2\x82\n",
      "",
      "one\r\ntwo\r\n",
      "one\ntwo\n\nthree",
      "one\rtwo\r",
      "a\n\rb\r\n\r\n\n\r\rc",
      "a\r\nb\nc\rd\r\r\ne",
      "S\r\nSHAR\r\nxS\r\nS\nS\rS",
      "SHARP\r\nSHAR\nSHA\r\nSHAR \r\nSHAR\r\nSHAR\rSHAR",
      a254 + "\r\n" + a255 + "\r\n" + a256 + "\r\n" + a255 + "\n" + a256 + "\nx",
      a255 + "\r" + a256 + "\r" + a255,
      a256,
      "x\r\n" + std::string(300, 'S') + "\r\n",
      // Lines that start as the word does, and the word, right after the edges of the 64-byte
      // blocks that runs are measured in, and an empty line there.
      std::string(62, 'x') + "\r\nS\r\n",
      std::string(63, 'x') + "\nS\n" + std::string(59, 'y') + "\r\nSHAR\r\n",
      std::string(61, 'x') + "\r\nSHAR\nSHARK\r\n" + std::string(50, 'y') + "\nSHAR",
      "a\r\n" + std::string(62, 'x') + "\r\n\n" + std::string(61, 'b') + "\r\n",
      // A CR LF across a block edge, and after it a line that ends the run, or the bytes.
      "a\r\n" + std::string(63, 'x') + "\r\nb\rc\r\n" + std::string(70, 'y') + "\r\n",
      "a\r\n" + std::string(63, 'x') + "\r\nSHAR\r\n" + std::string(70, 'y') + "\r\n",
      "a\r\n" + std::string(63, 'x') + "\r\n" + std::string(300, 'z') + "\r\n",
      "a\r\n" + std::string(63, 'x') + "\r\nend",
      // Lines that carry a lead, and one in the middle that does not, over many blocks.
      Prefixed(30, 50) + "lost\r\n" + Prefixed(20, 40) + "X",
      Prefixed(40, 1) + "X-\r\nX\n" + Prefixed(40, 2),
      "\r\n\r\n\r\n",
      "\n",
      "\r",
  };
}

TEST_P(LineSplitterKernels, EveryLineEndAtEveryBlockEdge) {
  for (const std::string& text : Texts()) {
    const std::string expected = ShowLines(ModelLineFacts(text));
    for (RunLines runs : kAllRuns) {
      for (std::string_view lead : {"", "X", "X--"}) {
        const std::string label = testing::PrintToString(text) + ", lead " + std::string(lead);
        // Two blocks, cut at every place.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
          SplitResult split = SplitLines(
              text, [&](std::size_t i) { return i == 0 && cut > 0 ? cut : text.size(); },
              NulBytes::kKept, runs, "SHAR", lead);
          EXPECT_EQ(split.broken, "") << label << " cut at " << cut;
          EXPECT_EQ(ShowLines(split.lines), expected) << label << " cut at " << cut;
        }
        // Blocks of a few bytes each.
        for (std::size_t size : {1, 2, 3, 5, 64, 65}) {
          SplitResult split = SplitLines(
              text, [&](std::size_t) { return size; }, NulBytes::kKept, runs, "SHAR", lead);
          EXPECT_EQ(split.broken, "") << label << " blocks of " << size;
          EXPECT_EQ(ShowLines(split.lines), expected) << label << " blocks of " << size;
        }
      }
    }
  }
}

TEST_P(LineSplitterKernels, ACutNeverEndsInsideACharacter) {
  struct Case {
    std::string line;  // after 252 "a"
    std::size_t kept;
  };
  const Case cases[] = {
      {"aa\xC3\xA9x", 254},       {"a\xE2\x82\xACx", 253},    {"\xF0\x9F\x98\x80x", 252},
      {"\xF4\x8F\xBF\xBFx", 252}, {"a\xC3\xA9xx", 255},       {"aa\xC3(", 255},
      {"aa\xC1\xA9", 255},        {"a\xE0\x9F\x80", 255},     {"a\xED\xA0\x80", 255},
      {"\xF0\x8F\x80\x80x", 255}, {"\xF4\x90\x80\x80x", 255}, {"aa\xE9tt", 255},
      {"aa\xE2\x82", 255},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(252, 'a') + c.line + "\r\nnext";
    for (std::size_t size : {1, 254, 255, 256, 1000}) {
      SplitResult split = SplitLines(
          text, [&](std::size_t) { return size; }, NulBytes::kKept, RunLines::kNone, "");
      ASSERT_EQ(split.lines.size(), 2u) << testing::PrintToString(c.line);
      EXPECT_EQ(split.lines[0].text, text.substr(0, c.kept))
          << testing::PrintToString(c.line) << ", blocks of " << size;
      EXPECT_EQ(split.lines[0].cut, text.find('\r') > 255) << testing::PrintToString(c.line);
    }
  }
}

TEST_P(LineSplitterKernels, RunsOfWholeLines) {
  // Long texts of plain lines come back in few pieces, whatever ends they have; lines that
  // start as the word does stay in the runs, and every line that is the word comes alone.
  std::string dos, feeds;
  for (int i = 0; i < 4000; ++i) {
    std::string line = i % 50 == 7   ? "SHAR"
                       : i % 10 == 3 ? "SHA" + std::to_string(i)
                                     : "line " + std::to_string(i) + std::string(i % 90, '.');
    dos += line + "\r\n";
    feeds += line + (i % 2 ? "\n" : "\r\n");
  }
  struct Case {
    std::string text;
    RunLines runs;
  };
  for (const Case& c : {Case{dos, RunLines::kDos}, Case{feeds, RunLines::kDosOrFeed}}) {
    LineSplitter splitter(NulBytes::kKept);
    splitter.Feed(c.text);
    splitter.End();
    int pieces = 0, alone = 0;
    for (LinePiece piece; (piece = splitter.Next(c.runs, "SHAR")).kind != LinePiece::kNone;) {
      ++pieces;
      if (piece.kind == LinePiece::kLine) {
        EXPECT_EQ(piece.bytes, "SHAR");
        ++alone;
      }
    }
    EXPECT_EQ(alone, 80);
    EXPECT_LE(pieces, 2 * 80 + 1);
  }
  // Bare line feeds are changed by DOS runs, so none of those lines is in one.
  LineSplitter splitter(NulBytes::kKept);
  splitter.Feed("a\nb\n");
  EXPECT_EQ(splitter.Next(RunLines::kDos, "SHAR").kind, LinePiece::kLine);
}

TEST_P(LineSplitterKernels, ResetMakesItNew) {
  // After a text that ended inside a line and held NUL bytes, the next text's lines come
  // whole, however they are fed, and its NUL bytes are its own.
  LineSplitter splitter(NulBytes::kLeftOut);
  const std::string first = "S\0HAR\r\nlast"s;
  splitter.Feed(first);
  splitter.End();
  while (splitter.Next(RunLines::kDosOrFeed, "SHAR").kind != LinePiece::kNone) {
  }
  ASSERT_TRUE(splitter.nul_left_out());
  splitter.Reset();
  EXPECT_FALSE(splitter.ended());
  EXPECT_FALSE(splitter.nul_left_out());
  std::vector<std::string> lines;
  for (std::string_view block : {"ab", "c\r", "\nSHA", "R\r\nx"}) {
    splitter.Feed(block);
    for (LinePiece piece;
         (piece = splitter.Next(RunLines::kNone, "SHAR")).kind != LinePiece::kNone;)
      lines.emplace_back(piece.bytes);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"abc", "SHAR"}));
  EXPECT_FALSE(splitter.at_line_start());
}

TEST_P(LineSplitterKernels, ACtrlZEndsTheText) {
  // Wherever it stands: in a run, in a long line, after a carriage return, after NUL bytes,
  // and whether anything, NUL bytes too, follows it.
  std::string lines;
  for (int i = 0; i < 200; ++i)
    lines += "line " + std::to_string(i) + std::string(i % 50, '.') + (i % 2 ? "\r\n" : "\n");
  struct Case {
    std::string text;
    bool after;
  };
  const Case cases[] = {
      {lines + "\x1A", false},
      {lines.substr(0, 3001) + "\x1A" + lines, true},
      {lines + std::string(300, 'x') + "\x1A\0"s, true},
      {"a\r\x1A\nb"s, true},
      {"\x1A"s, false},
      {"ab\0\0\x1A\0"s, true},
      {"ab\0c\x1A"s, false},
      {lines + "end", false},
  };
  for (const Case& c : cases) {
    std::string text = c.text.substr(0, c.text.find('\x1A'));
    for (NulBytes nuls : {NulBytes::kKept, NulBytes::kLeftOut}) {
      if (nuls == NulBytes::kLeftOut) std::erase(text, '\0');
      const std::string expected = ShowLines(ModelLineFacts(text));
      for (std::size_t size : {1, 3, 64, 1000, 100000}) {
        SplitResult split = SplitLines(
            c.text, [&](std::size_t) { return size; }, nuls, RunLines::kDosOrFeed, "SHAR");
        const std::string label =
            testing::PrintToString(c.text.substr(0, 20)) + ", blocks of " + std::to_string(size);
        EXPECT_EQ(split.broken, "") << label;
        EXPECT_EQ(ShowLines(split.lines), expected) << label;
        EXPECT_EQ(split.ctrl_z, c.text.find('\x1A') != std::string::npos) << label;
        EXPECT_EQ(split.after_ctrl_z, c.after) << label;
      }
    }
  }
}

TEST_P(LineSplitterKernels, AStopByteAnywhereInARunsBlock) {
  // A NUL or a Ctrl-Z at every place of two 64-byte blocks in the middle of a long run, where
  // the run finder looks at whole blocks.
  std::string lines;
  for (int i = 0; lines.size() < 2000; ++i)
    lines += "line " + std::to_string(i) + std::string(i % 30, '.') + (i % 2 ? "\r\n" : "\n");
  for (std::size_t at = 900; at < 1028; ++at) {
    for (char stop : {'\0', '\x1A'}) {
      const std::string text = lines.substr(0, at) + stop + lines.substr(at);
      const std::string without = stop == '\0' ? lines : lines.substr(0, at);
      for (RunLines runs : {RunLines::kDos, RunLines::kDosOrFeed}) {
        SplitResult split = SplitLines(
            text, [](std::size_t) { return 100000; }, NulBytes::kLeftOut, runs, "SHAR_EOF");
        const std::string label = "at " + std::to_string(at) + (stop ? ", Ctrl-Z" : ", NUL");
        ASSERT_EQ(ShowLines(split.lines), ShowLines(ModelLineFacts(without))) << label;
        EXPECT_EQ(split.nul_left_out, stop == '\0') << label;
        EXPECT_EQ(split.ctrl_z, stop != '\0') << label;
      }
    }
  }
}

TEST_P(LineSplitterKernels, LeavesOutNulBytes) {
  struct Case {
    std::string text, without;
  };
  // Runs of lines with a NUL inside a 64-byte block, between a CR and its LF at a block edge,
  // and in the line that starts as the word does.
  std::string lines;
  for (int i = 0; i < 300; ++i)
    lines += "line " + std::to_string(i) + std::string(i % 70, '.') + (i % 2 ? "\r\n" : "\n");
  const std::size_t middle = lines.size() / 2;
  const std::string nul_inside = lines.substr(0, middle) + '\0' + lines.substr(middle);
  const std::string edge = std::string(63, 'x') + "\r\0\n"s + lines;
  const std::string word = lines.substr(0, middle) + "SHAR\0_EOF\r\n"s + lines.substr(middle);
  const Case cases[] = {
      {nul_inside, lines},
      {edge, std::string(63, 'x') + "\r\n" + lines},
      {word, lines.substr(0, middle) + "SHAR_EOF\r\n" + lines.substr(middle)},
      {"\0a\0\r\0\nb\0\0"s, "a\r\nb"},
      {"a\r\n\0\0"s, "a\r\n"},
      {"\0\0\0"s, ""},
      {std::string(100, '\0') + std::string(255, 'a') + "\0b\n"s, std::string(256, 'a') + "\n"},
      {std::string(70000, '\0') + "S\0HAR_EOF\0\r\n"s, "SHAR_EOF\r\n"},
      // The NUL rule first: a character whose bytes a NUL parts is a character.
      {std::string(254, 'a') + "\xC3\0\xA9\0x\n"s, std::string(254, 'a') + "\xC3\xA9x\n"},
  };
  for (const Case& c : cases) {
    const std::string expected = ShowLines(ModelLineFacts(c.without));
    for (RunLines runs : kAllRuns) {
      for (std::size_t size : {1, 3, 64, 100000}) {
        SplitResult split = SplitLines(
            c.text, [&](std::size_t) { return size; }, NulBytes::kLeftOut, runs, "SHAR_EOF");
        EXPECT_EQ(split.broken, "") << testing::PrintToString(c.text);
        EXPECT_EQ(ShowLines(split.lines), expected) << testing::PrintToString(c.text);
        EXPECT_TRUE(split.nul_left_out);
      }
    }
    // Kept, they are text like any other byte.
    SplitResult kept = SplitLines(
        c.text, [](std::size_t) { return 7; }, NulBytes::kKept, RunLines::kDos, "SHAR_EOF");
    EXPECT_EQ(ShowLines(kept.lines), ShowLines(ModelLineFacts(c.text)));
    EXPECT_FALSE(kept.nul_left_out);
  }
}

}  // namespace
