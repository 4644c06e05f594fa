#include "writer/first_reading.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "streams/streams.h"
#include "tests/scratch.h"
#include "writer/words.h"

namespace {

using namespace std::string_literals;

// Files holding `contents`, one file each, listed in order.
FileList ListFiles(const ScratchDir& dir, const std::vector<std::string>& contents) {
  FileList files;
  files.directories.push_back(ListedDirectory{{}, dir.path().string(), {}});
  for (std::size_t i = 0; i < contents.size(); ++i) {
    std::string name = "f";
    name += std::to_string(i);
    WriteFile(dir / name, contents[i]);
    AddEntry(files, 0, name, contents[i].size());
  }
  return files;
}

// The delimiter chosen for files holding `contents`, the same however the reading is shared
// out: in ranges of `range_sizes` bytes or of the whole file, by one thread or by several.
std::string DelimiterFor(const std::vector<std::string>& contents,
                         std::initializer_list<std::uint64_t> range_sizes = {1, 2, 3, 7, 64}) {
  ScratchDir dir;
  const FileList files = ListFiles(dir, contents);
  const std::string word(WordText(ChooseDelimiter(files, nullptr)).view());
  for (std::uint64_t range_size : range_sizes)
    for (unsigned threads : {1, 3})
      EXPECT_EQ(WordText(ChooseDelimiter(files, nullptr, {range_size, threads})).view(), word)
          << "ranges of " << range_size << ", " << threads << " threads";
  return word;
}

TEST(ChooseDelimiter, FirstWordNoLineOrPieceEquals) {
  struct Case {
    std::string name;
    std::vector<std::string> contents;
    std::string expected;
  };
  const Case cases[] = {
      {"no files", {}, "SHAR_EOF"},
      {"plain text", {"a\r\nb\r\n"}, "SHAR_EOF"},
      {"word inside a line is harmless", {"x SHAR_EOF\r\nSHAR_EOF \r\n"}, "SHAR_EOF"},
      {"a line equal to the word", {"a\r\nSHAR_EOF\r\nb\r\n"}, "SHAR_EOF_1"},
      {"last line without end", {"a\r\nSHAR_EOF"}, "SHAR_EOF_1"},
      {"line between line feeds", {"a\nSHAR_EOF\nb\r\n"}, "SHAR_EOF_1"},
      {"line after the last line feed", {"echo hi\nSHAR_EOF\r\n"}, "SHAR_EOF_1"},
      {"line after a carriage return alone", {"echo hi\rSHAR_EOF\r\n"}, "SHAR_EOF_1"},
      {"words hidden by NUL bytes", {"SHAR\0_EOF\r\n\0SHAR_EOF_1\nSHAR_EOF_2\0\n"s}, "SHAR_EOF_3"},
      {"several words taken, across files",
       {"SHAR_EOF\r\nSHAR_EOF_2\r\n", "SHAR_EOF_1\nSHAR_EOF_3\r\n"},
       "SHAR_EOF_4"},
      {"gaps are used", {"SHAR_EOF\r\nSHAR_EOF_2\r\n"}, "SHAR_EOF_1"},
      {"leading zeros name other words", {"SHAR_EOF\r\nSHAR_EOF_01\r\n"}, "SHAR_EOF_1"},
      {"text after Ctrl-Z never reaches the archive", {"a\r\n\x1ASHAR_EOF\r\n"}, "SHAR_EOF"},
      {"NUL bytes cut no line to a word", {std::string(247, '\0') + "SHAR_EOF_1\r\n"}, "SHAR_EOF"},
      {"a word with more after it", {"SHAR_EOF" + std::string(300, 'x') + "\r\n"}, "SHAR_EOF"},
      {"a Ctrl-Z ends a line",
       {"a\nSHAR_EOF_1\x1A"
        "2\nSHAR_EOF\n"},
       "SHAR_EOF"},
      {"only lines start words",
       {"aSHAR_EOF\nSSHAR_EOF\n" + std::string(40, 'S') + "\n"},
       "SHAR_EOF"},
      {"NUL bytes around a line start",
       {"a\r\0\0\nSHAR_EOF\0\n\0\0\0SHAR_EOF_1\r\0"s, "\0\0SHAR_EOF_2"s},
       "SHAR_EOF_3"},
      {"a line start after NUL bytes only", {"\0\0\0\0\0S\0HAR_EOF\n"s}, "SHAR_EOF_1"},
      {"no line start after NUL bytes", {"x\0\0\0\0\0SHAR_EOF\nSHAR_EOF_1\n"s}, "SHAR_EOF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DelimiterFor(c.contents), c.expected) << c.name;
}

TEST(ChooseDelimiter, ManyTakenWords) {
  // Ranges of 4096 bytes find more words than a range holds, so the file is read again whole;
  // ranges of a few bytes would open the file once for each, which is slow under Wine.
  std::string text = "SHAR_EOF\r\n";
  for (int k = 1; k < 5000; ++k)
    text += "SHAR_EOF_" + std::to_string(k) + "\r\n";
  EXPECT_EQ(DelimiterFor({text}, {64, 4096}), "SHAR_EOF_5000");
}

TEST(ChooseDelimiter, ManyFilesOverThreads) {
  // Each file takes a word of its own, so that the threads note words at the same time; every
  // one counts, the thousandth missing.
  std::vector<std::string> contents;
  for (int k = 0; k < 1200; ++k)
    contents.push_back(k == 1000 ? "none\r\n" : "a\r\n" + std::string(WordText(k).view()) + "\r\n");
  ScratchDir dir;
  const FileList files = ListFiles(dir, contents);
  for (unsigned threads : {1, 4, 8})
    for (int run = 0; run < 3; ++run)
      EXPECT_EQ(
          WordText(ChooseDelimiter(files, nullptr, {ReadingShape{}.range_size, threads})).view(),
          "SHAR_EOF_1000")
          << threads << " threads";
}

TEST(ChooseDelimiter, PassesOverFilesThatCannotBeOpened) {
  FileList files;
  files.directories.push_back(ListedDirectory{{}, "/nonexistent", {}});
  AddEntry(files, 0, "gone", 1);
  AddEntry(files, 0, "gone", 100);
  EXPECT_EQ(ChooseDelimiter(files, nullptr), 0);
  EXPECT_EQ(ChooseDelimiter(files, nullptr, {10, 2}), 0);
}

TEST(ChooseDelimiter, KeepsTheTextsOfSmallFiles) {
  // Texts up to their first Ctrl-Z, each file in its place, as long as the room lasts; a file
  // that one read does not give whole is read again when it is copied.
  std::vector<std::string> contents = {"one\r\n", "two\x1A", "three\x1A\x1A\r\n",
                                       std::string(kStreamBuffer + 1000, 'b')};
  for (int i = 0; contents.size() < 60; ++i)
    contents.push_back(std::string(200000, static_cast<char>('c' + i % 20)) + "\n");
  ScratchDir dir;
  const FileList files = ListFiles(dir, contents);
  for (unsigned threads : {1, 4}) {
    KeptTexts kept;
    EXPECT_EQ(ChooseDelimiter(files, &kept, {ReadingShape{}.range_size, threads}), 0);
    ASSERT_EQ(kept.files.size(), contents.size());
    std::size_t room = 0;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const KeptText& text = kept.files[i];
      const std::string& bytes = contents[i];
      const bool fits = bytes.size() < kStreamBuffer && room + bytes.size() <= kKeepBudget;
      EXPECT_EQ(text.kept, fits) << i;
      if (!fits) continue;
      room += bytes.size();
      EXPECT_EQ(std::string(kept.texts.get() + text.at, text.size),
                bytes.substr(0, bytes.find('\x1A')))
          << i;
      EXPECT_EQ(text.text_after_ctrl_z, i == 2) << i;
    }
  }
}

}  // namespace
