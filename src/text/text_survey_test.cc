/*
 * Checks the survey's flags two ways: against a table of fixed answers at several block sizes, and
 * against a line model on random bytes cut at random places. Both go through one helper, which
 * builds a fresh survey, adds the blocks in order and then calls Finish, before which the flags
 * are not final. The random seed is fixed, so that a failing round comes again.
 */
#include "text/text_survey.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../tests/line_model.h"

namespace {

// Surveys `bytes` fed in blocks of the given sizes (the last block takes the rest), as the
// reader gives them: up to the first Ctrl-Z.
TextSurvey Survey(const std::string& bytes, const std::vector<std::size_t>& sizes) {
  TextSurvey survey("SHAR_EOF");
  std::string readable = bytes.substr(0, bytes.find('\x1A'));
  std::size_t at = 0;
  for (std::size_t size : sizes) {
    if (at >= readable.size()) break;
    survey.Add(std::string_view(readable).substr(at, size));
    at += size;
  }
  // The condition also keeps substr from throwing: the sizes may have carried `at` past the end.
  if (at < readable.size()) survey.Add(std::string_view(readable).substr(at));
  // The full size counts the Ctrl-Z and what follows it: of "a\r\n\x1A" "b\r\n" 3 bytes of 7 were
  // added, and that difference makes the survey not plain.
  survey.Finish(bytes.size());
  return survey;
}

void ExpectAgreesWithModel(const std::string& bytes, const std::vector<std::size_t>& sizes) {
  TextSurvey survey = Survey(bytes, sizes);
  const std::vector<std::string> lines = ModelLines(bytes);
  EXPECT_EQ(survey.plain, ModelPlain(bytes, lines)) << testing::PrintToString(bytes);
  // One way only: a block holding just "S" after a line feed sets the flag, whatever the next
  // block brings.
  if (ModelStartsWith(lines, "SHAR")) {
    EXPECT_TRUE(survey.may_start_with_word) << testing::PrintToString(bytes);
  }
  if (bytes.find('S') == std::string::npos) {
    EXPECT_FALSE(survey.may_start_with_word);
  }
  bool ends = bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
  // Compared only when plain: with "a\r\n\x1A" the survey saw a line end last, but the bytes do
  // not end with one.
  if (survey.plain) {
    EXPECT_EQ(survey.ends_with_line_end, ends);
  }
}

TEST(TextSurvey, Cases) {
  // Two pieces of 253, each with a line feed, are one line of 508, as only a carriage return
  // starts a new count.
  const std::string a253(253, 'a'), a255(255, 'a'), a256(256, 'a');
  struct Case {
    std::string name, bytes;
    bool plain, word;
  };
  const Case cases[] = {
      {"dos lines", "one\r\ntwo\r\n", true, false},
      {"last line without end", "one\r\ntwo", true, false},
      {"line of 255", a255 + "\r\nx\r\n", true, false},
      {"last line of 255", "x\r\n" + a255, true, false},
      {"line of 256", a256 + "\r\nx\r\n", false, false},
      {"last line of 256", "x\r\n" + a256, false, false},
      {"bare carriage return", "a\rb\r\n", false, false},
      {"carriage return at the end", "a\r\nb\r", false, false},
      {"line feeds inside lines pass", "a\nb\r\n", true, false},
      {"line feeds only, short", "a\nb\n", true, false},
      {"line feeds only, long", a253 + "\n" + a253 + "\n", false, false},
      {"Ctrl-Z",
       "a\r\n\x1A"
       "b\r\n",
       false, false},
      {"word first", "SHAR_EOF\r\n", true, true},
      {"word after a line end", "a\r\nSHAR_EOF\r\n", true, true},
      {"word after a line feed", "a\nSHAR_EOF\r\n", true, true},
      {"word after a bare carriage return", "a\rSHAR_EOF\r\n", false, true},
      {"word inside a line", "a SHAR_EOF\r\n", true, false},
  };
  for (const Case& c : cases) {
    // Blocks of 1 to 3 bytes never reach Examine, which needs more than 4; 100000 takes each case
    // whole.
    for (std::size_t block : {1, 2, 3, 5, 7, 64, 100000}) {
      TextSurvey survey = Survey(c.bytes, std::vector<std::size_t>(c.bytes.size(), block));
      EXPECT_EQ(survey.plain, c.plain) << c.name << ", blocks of " << block;
      EXPECT_EQ(survey.may_start_with_word, c.word) << c.name << ", blocks of " << block;
      EXPECT_EQ(ModelPlain(c.bytes, ModelLines(c.bytes)), c.plain) << c.name;
    }
  }
}

TEST(TextSurvey, AgreesWithTheLineModel) {
  std::mt19937 random(20261222);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  const std::string specials[] = {"\r\n", "\r\n", "\r", "\n", "SHAR", "\x1A", "S", "\r\nS"};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    std::size_t parts = 1 + pick(12);
    for (std::size_t i = 0; i < parts; ++i) {
      if (pick(2) == 0) {
        // Runs whose lengths gather around the 255 limit and the 128-byte chunks.
        const std::size_t lengths[] = {pick(40), 120 + pick(20), 250 + pick(10), 500 + pick(30)};
        bytes.append(lengths[pick(3)], 'a');
      } else {
        // `pick` includes its upper bound: the index is 0 to 6, or 1 to 7 in every seventh round,
        // the only ones to reach the last string.
        const std::string& special = specials[pick(6) + (round % 7 == 0 ? 1 : 0)];
        if (special != "\x1A" || round % 11 == 0) bytes += special;
      }
    }
    if (bytes.empty()) continue;
    std::vector<std::size_t> sizes;
    for (std::size_t left = bytes.size(); left > 0;) {
      std::size_t size = 1 + pick(round % 3 == 0 ? 8 : 700);
      sizes.push_back(size);
      left -= std::min(size, left);
    }
    ExpectAgreesWithModel(bytes, sizes);
  }
}

}  // namespace
