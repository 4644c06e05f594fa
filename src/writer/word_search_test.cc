#include "writer/word_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kernel_sets.h"
#include "tests/line_model.h"

namespace {

using namespace std::string_literals;

class WordScannerKernels : public KernelSets {};
INSTANTIATE_TEST_SUITE_P(Every, WordScannerKernels, EverySet(), KernelSetLabel);

// The words the lines of a text take, by the line rules: NUL bytes left out, the text ended
// by its first Ctrl-Z.
std::vector<bool> ModelWords(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::erase(text, '\0');
  TakenWords words;
  for (const std::string& line : ModelLines(text))
    if (std::int64_t number = WordNumber(line); number >= 0) words.Note(number);
  return words.taken;
}

// The words a scanner finds in `bytes`, fed in blocks of `block` bytes.
std::vector<bool> ScannedWords(const std::string& bytes, std::size_t block) {
  WordScanner scanner(true);
  for (std::size_t at = 0;
       at < bytes.size() && scanner.Add(std::string_view(bytes).substr(at, block));)
    at += block;
  scanner.Finish();
  TakenWords words;
  for (std::int64_t number : scanner.found)
    words.Note(number);
  EXPECT_EQ(scanner.first_word, -1);
  return words.taken;
}

TEST_P(WordScannerKernels, FindsEveryWordTheLinesEqual) {
  const std::string cases[] = {
      "SHAR_EOF",
      "SHAR_EOF\r\nSHAR_EOF_3\nSHAR_EOF_2 \r\n x",
      "a\rSHAR_EOF_1\rSHAR_EOF_4\n\nSHAR_EOF_2\r\n",
      "SSHAR_EOF\nxSHAR_EOF_1\nSHAR_EOF_1x\nSHAR_EOF_01\nSHAR_EOF_\n",
      "S\nSH\nSHAR_EOF_" + std::string(18, '9') + "\nSHAR_EOF_" + std::string(19, '1') + "\n",
      "SHAR\0_EOF_5\0\n\0SHAR_EOF_6\n\0\0\n\0S\0H\0A\0R\0_\0E\0O\0F\0_\0"
      "7"s,
      "x\r\0\nSHAR_EOF_8\r\n\x1ASHAR_EOF_9\r\n"s,
      "SHAR_EOF_1\x1A"
      "2\nSHAR_EOF_3\n",
      std::string(300, 'S') + "\nSHAR_EOF_1\n" + std::string(300, '\0') + "SHAR_EOF_2",
      // Words right after the edges of the 64-byte blocks the kernels look at.
      std::string(63, 'x') + "\nSHAR_EOF_1\n" + std::string(52, 'y') + "\rSHAR_EOF_2\r\n" +
          std::string(64, '\0') + "SHAR_EOF_3",
      std::string(62, 'S') + "\r\nSHAR_EOF_4\n" + std::string(200, 'z') + "\n\0SHAR_EOF_5"s,
      // A line that starts as a word does and grows longer than any word: what follows in it
      // starts no line, wherever the word's letter stands.
      "S"s.append(25, 'x') + "SHAR_EOF\nS" + std::string(26, 'x') + "SHAR_EOF_1\nS" +
          std::string(27, 'x') + "SHAR_EOF_2\nS" + std::string(28, 'x') + "SHAR_EOF_3\n",
  };
  for (const std::string& bytes : cases) {
    const std::vector<bool> model = ModelWords(bytes);
    for (std::size_t block : {1, 2, 3, 5, 11, 28, 29, 63, 64, 65, 100000})
      EXPECT_EQ(ScannedWords(bytes, block), model)
          << testing::PrintToString(bytes) << ", blocks of " << block;
  }
}

TEST_P(WordScannerKernels, ARangeLeavesItsFirstLineToTheRangeBefore) {
  struct Case {
    std::string bytes;
    std::int64_t first_word;
    LastByte last;
  };
  const Case cases[] = {
      {"SHAR_EOF_4\nSHAR_EOF_5\n", 4, LastByte::kBreak},
      {"\0\0SHAR_EOF_4\0\r\0"s, 4, LastByte::kBreak},
      {"xSHAR_EOF_4\nab", -1, LastByte::kOther},
      {"\0\0\0"s, -1, LastByte::kUnknown},
      {"SHAR_EOF_41x\n", -1, LastByte::kBreak},
  };
  for (const Case& c : cases) {
    WordScanner scanner(false);
    scanner.Add(c.bytes);
    scanner.Finish();
    EXPECT_EQ(scanner.first_word, c.first_word) << testing::PrintToString(c.bytes);
    EXPECT_EQ(scanner.last(), c.last) << testing::PrintToString(c.bytes);
  }
  // A line that starts in a range is ended by the bytes after it, and only that line.
  WordScanner scanner(true);
  scanner.Add("a\nSHAR_E");
  EXPECT_TRUE(scanner.line_under_way());
  EXPECT_EQ(scanner.last(), LastByte::kOther);
  EXPECT_TRUE(scanner.AddPastEnd("OF\0_2"s));
  EXPECT_FALSE(scanner.AddPastEnd("\nSHAR_EOF_3\n"));
  EXPECT_EQ(scanner.found, std::vector<std::int64_t>{2});
}

}  // namespace
