/*
 * Checks with a table of pairs that plain names come back unchanged and that one character outside
 * the plain set puts the whole name in quotes.
 */
#include "writer/archive_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShellWord, QuotesWhatAShellWouldRead) {
  struct Case {
    std::string_view name, expected;
  };
  // In "it's" the quoting closes, an escaped quote follows, and it opens again.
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
