#include "writer/archive_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tests/scratch.h"
#include "writer/member_body.h"

namespace {

using namespace std::string_literals;

// The delimiter chosen for files holding `contents`, one file each.
std::string DelimiterFor(const std::vector<std::string>& contents) {
  ScratchDir dir;
  FileList files;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    std::string name = "f";
    name += std::to_string(i);
    std::string path = dir / name;
    WriteFile(path, contents[i]);
    files.entries.push_back(FileEntry{{contents[i].size(), "f", path, {}}, {}});
  }
  InputText input;
  return std::string(WordText(ChooseDelimiter(files, input, nullptr)).view());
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
  };
  for (const Case& c : cases)
    EXPECT_EQ(DelimiterFor(c.contents), c.expected) << c.name;
}

TEST(ChooseDelimiter, ManyTakenWords) {
  std::string text = "SHAR_EOF\r\n";
  for (int k = 1; k < 5000; ++k)
    text += "SHAR_EOF_" + std::to_string(k) + "\r\n";
  EXPECT_EQ(DelimiterFor({text}), "SHAR_EOF_5000");
}

TEST(ChooseDelimiter, PassesOverFilesThatCannotBeOpened) {
  FileList files;
  files.entries.push_back(FileEntry{{1, "gone", "/nonexistent/gone", {}}, {}});
  InputText input;
  EXPECT_EQ(ChooseDelimiter(files, input, nullptr), 0);
}

TEST(ShellWord, QuotesWhatAShellWouldRead) {
  struct Case {
    std::string_view name, expected;
  };
  const Case cases[] = {
      {"NOTES.TXT", "NOTES.TXT"},
      {"a-b_c+d,e:f@g%h/i.j", "a-b_c+d,e:f@g%h/i.j"},
      {"caf\xE9", "'caf\xE9'"},
      {"x;echo INJECTED", "'x;echo INJECTED'"},
      {"a\xE3\x80\x80"
       "b",
       "'a\xE3\x80\x80"
       "b'"},
      {"a b", "'a b'"},
      {"$HOME", "'$HOME'"},
      {"it's", "'it'\\''s'"},
      {"~x", "'~x'"},
      {"a*b", "'a*b'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShellWord(c.name), c.expected) << c.name;
}

}  // namespace
