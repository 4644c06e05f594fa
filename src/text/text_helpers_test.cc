/*
 * Checks the byte-text operations mostly through tables of inputs with their expected results,
 * each run by one loop that prints the failing input. The text search is also compared with a
 * plain reference search over a generated set of short words, which reaches combinations the table
 * doesn't list. Expected positions are 1-based with 0 for "not found", and many cases sit at a
 * size limit, where the result must be cut rather than grow. The tests share no state, so they can
 * run in any order.
 */
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The leftmost occurrence by brute force, 1-based, as FindText must answer.
int NaiveFind(std::string_view pattern, std::string_view text) {
  // The empty pattern needs this guard: find would report it at index 0, which the next lines
  // would turn into position 1 instead of 0.
  if (pattern.empty() || text.empty() || pattern.size() > text.size()) return 0;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

TEST(FindText, Cases) {
  struct Case {
    std::string_view pattern, text;
    int expected;
  };
  // Where occurrences overlap the leftmost counts: "aa" stands at 2 and at 3 in "baaa", and 2 is
  // expected.
  const Case cases[] = {
      {"", "abc", 0},
      {"abc", "", 0},
      {"abcd", "abc", 0},
      {"abc", "abc", 1},
      {"ab", "xxabyyab", 3},
      {"b", "abcb", 2},
      // The last character also occurs earlier: its shift must be the marker, not m - k.
      {"abab", "aabab", 2},
      {"aa", "baaa", 2},
      {"s/^", "sed 's/^X//' << 'SHAR_EOF'", 6},
      {"//", "sed 's/^X//'", 10},
      {"f ", "if then else fi test ", 2},
      {"sed ", "if then else fi test echo export cat sed exit ", 38},
      {"exit ", "if then else fi test echo export cat sed exit ", 42},
      {"xyz", "if then else fi", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindText(c.pattern, c.text), c.expected) << c.pattern << " in " << c.text;
}

TEST(FindText, AgreesWithNaiveSearchOnSmallAlphabet) {
  // Every pattern and text over {a, b} up to a few characters: repeated characters are where
  // a shift table goes wrong.
  std::vector<std::string> words = {""};
  // The list grows while it is walked, so it is indexed; push_back may move the elements and would
  // invalidate iterators. Words of 7 letters are not extended, so the walk ends with 1 + 2 + 4 +
  // ... + 128 = 255 words, shortest first.
  for (std::size_t i = 0; i < words.size() && words.size() < 2000; ++i) {
    if (words[i].size() < 7) {
      words.push_back(words[i] + "a");
      words.push_back(words[i] + "b");
    }
  }
  for (const std::string& text : words) {
    for (const std::string& pattern : words) {
      // Leaves 31 patterns, the empty one included, for each of the 255 texts; patterns longer
      // than the text are among them.
      if (pattern.size() > 4) continue;
      ASSERT_EQ(FindText(pattern, text), NaiveFind(pattern, text)) << pattern << " in " << text;
    }
  }
}

TEST(FindChar, FirstOccurrence) {
  EXPECT_EQ(FindChar('>', "cat > a > b"), 5);
  EXPECT_EQ(FindChar('>', ""), 0);
  EXPECT_EQ(FindChar('x', "abc"), 0);
  EXPECT_EQ(FindText("c", "abcc"), FindChar('c', "abcc"));
}

TEST(UpperText, LowersEveryCodeFrom97) {
  BoundedText<255> all;
  // The counter is an int because an unsigned char could never reach 256. The last append, code
  // 255, finds the text full and is dropped, hence the size of 255 below.
  for (int c = 0; c < 256; ++c)
    all.append(static_cast<char>(c));
  BoundedText<255> upper = UpperText(all);
  ASSERT_EQ(upper.size(), 255u);
  for (int c = 0; c < 255; ++c) {
    int expected = c >= 97 ? c - 32 : c;
    // Plain char may be signed, so without the cast codes above 127 could compare as negative
    // numbers.
    EXPECT_EQ(static_cast<unsigned char>(upper[c]), expected) << "code " << c;
  }
  EXPECT_EQ(UpperText(BoundedText<79>("a{|}~z")).view(), "A[\\]^Z");
}

TEST(FoldedEqual, FoldsTheDiskSideOnly) {
  EXPECT_TRUE(FoldedEqual("notes.txt", "NOTES.TXT"));
  EXPECT_TRUE(FoldedEqual("NOTES.TXT", "NOTES.TXT"));
  // The wanted side is compared as given: the disk name becomes "NOTES.TXT", which differs from
  // "notes.txt".
  EXPECT_FALSE(FoldedEqual("notes.txt", "notes.txt"));
  EXPECT_FALSE(FoldedEqual("notes", "NOTES.TXT"));
  // A byte above 127 folds once: 0xE9 on disk matches 0xC9 wanted, not 0xA9.
  EXPECT_TRUE(FoldedEqual("\xE9", "\xC9"));
  EXPECT_FALSE(FoldedEqual("\xE9", "\xA9"));
}

TEST(NextToken, Cases) {
  struct Case {
    std::string_view text;
    int start;
    char stop;
    std::string_view expected;
  };
  // Start 7 in the first text is the blank before the backslash, so it is skipped. Start 2 in the
  // quoted text steps over the opening quote, and the stop character then ends the word at the
  // closing one.
  const Case cases[] = {
      {"cat << \\SHAR_EOF > NAME", 1, ' ', "cat"},
      {"cat << \\SHAR_EOF > NAME", 7, ' ', "\\SHAR_EOF"},
      {"   ", 1, ' ', ""},
      {"abc", 4, ' ', ""},
      {"abc", 100, ' ', ""},
      {" \t\x01word rest", 1, ' ', "word"},
      {"cat\tfile", 1, ' ', "cat\tfile"},
      {"abcdefghijklmnopqrstuvwxyz", 1, ' ', "abcdefghijklmnopqrst"},
      {"'SHAR_EOF' > x", 2, '\'', "SHAR_EOF"},
      {"> 'name.c'", 2, ' ', "'name.c'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextToken(c.text, c.start, c.stop).view(), c.expected) << c.text;
}

TEST(StripChar, RemovesEveryOccurrence) {
  BoundedText<79> text("'a'b''c'");
  StripChar('\'', text);
  EXPECT_EQ(text.view(), "abc");
}

TEST(Bracketed, CutsTo255) {
  EXPECT_EQ(Bracketed("x").view(), "[x]");
  EXPECT_EQ(Bracketed("").view(), "[]");
  std::string long_text(254, 'a');
  // The opening bracket and 254 letters fill all 255 places, so the closing bracket is lost.
  EXPECT_EQ(Bracketed(long_text).view(), "[" + long_text);
  std::string longest(255, 'a');
  EXPECT_EQ(Bracketed(longest).view(), "[" + longest.substr(0, 254));
}

TEST(NumberText, Decimal) {
  EXPECT_EQ(NumberText(0).view(), "0");
  EXPECT_EQ(NumberText(42).view(), "42");
  EXPECT_EQ(NumberText(-32768).view(), "-32768");
  EXPECT_EQ(NumberText(40000).view(), "40000");
  // Counts of lines pass 2^31 on every system.
  EXPECT_EQ(NumberText(std::int64_t{1} << 31).view(), "2147483648");
  EXPECT_EQ(NumberText(-(std::int64_t{1} << 40)).view(), "-1099511627776");
}

TEST(SplitPath, Cases) {
  struct Case {
    std::string_view path, directory, name, extension;
  };
  // Only the last separator splits: "A\B/C:D" parts at the colon. The period in "DIR.X\FILE"
  // belongs to the directory and starts no extension.
  const Case cases[] = {
      {"C:", "C:", "", ""},
      {".C", "", "", ".C"},
      {"NOTES.TXT", "", "NOTES", ".TXT"},
      {"C:\\DOS\\*.TXT", "C:\\DOS\\", "*", ".TXT"},
      {"SUB/NOTES.TXT", "SUB/", "NOTES", ".TXT"},
      {"A\\B/C:D", "A\\B/C:", "D", ""},
      {"A.B.C", "", "A", ".B.C"},
      {"LONGFILENAME.TEXT", "", "LONGFILE", ".TEX"},
      {"DIR.X\\FILE", "DIR.X\\", "FILE", ""},
      {"\\", "\\", "", ""},
  };
  for (const Case& c : cases) {
    PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory.view(), c.directory) << c.path;
    EXPECT_EQ(parts.name.view(), c.name) << c.path;
    EXPECT_EQ(parts.extension.view(), c.extension) << c.path;
  }
  // A directory longer than 67 is cut, and the rest still starts after the separator.
  std::string deep = std::string(70, 'D') + "\\NAME.EXT";
  PathParts parts = SplitPath(deep);
  // The separator is byte 71, so the cut drops it along with three of the letters.
  EXPECT_EQ(parts.directory.view(), std::string(67, 'D'));
  EXPECT_EQ(parts.name.view(), "NAME");
}

TEST(BoundedText, CutsWhenStored) {
  BoundedText<5> text("abcdefg");
  EXPECT_EQ(text.view(), "abcde");
  // Erase counts from 0, unlike the searches: two bytes from index 1 take "bc" out of "abcde".
  text.erase(1, 2);
  EXPECT_EQ(text.view(), "ade");
  text.append("xyzw");
  EXPECT_EQ(text.view(), "adexy");
  EXPECT_EQ((Join<6>({"abc", "def", "ghi"}).view()), "abcdef");
}

}  // namespace
