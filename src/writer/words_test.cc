/*
 * Checks that lines and word numbers map to each other at the limits of length and form, then that
 * the bitmap gives the lowest gap as numbers are noted, up to a full window and on into the next.
 */
#include "writer/words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WordNumber, WordsAsAShellSeesThem) {
  struct Case {
    std::string line;
    std::int64_t number;
  };
  // Eighteen digits make the longest word, 27 characters; a nineteenth makes 28 and is refused.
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
  // The last two numbers fall outside the window and are dropped.
  for (std::int64_t number :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{3}, std::int64_t{-1}, kWordWindow + 5})
    words.Note(number);
  EXPECT_EQ(words.SmallestFree(), 2);
  // Bits 0 to 3 are now all set, so the answer lies past the vector's end.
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
