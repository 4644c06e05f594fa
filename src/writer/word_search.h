// Finds the words (see words.h) that the lines of a text equal, as create mode reads the text:
// NUL bytes left out, the text ended by its first Ctrl-Z. Only a line that starts with the
// word's first letter is looked at; the bytes between are passed over by the vector kernel.
#ifndef SHAR_WRITER_WORD_SEARCH_H_
#define SHAR_WRITER_WORD_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "writer/words.h"

// Whether the last byte looked at (NUL bytes left out) ends a line.
enum class LastByte : unsigned char { kUnknown, kBreak, kOther };

// Looks at a text, or at a range of one, in blocks given in order.
struct WordScanner {
  // `at_text_start`: the bytes start the text. Otherwise they start a range of it, and what
  // comes before shows only in the range before: a line that the first of its bytes (NUL
  // bytes left out) would start counts only when that range ends a line.
  explicit WordScanner(bool at_text_start)
      : last_(at_text_start ? LastByte::kBreak : LastByte::kOther),
        first_unknown_(!at_text_start) {}

  // Looks at the next bytes. Answers false once a Ctrl-Z has ended the text.
  bool Add(std::string_view bytes);
  // Looks at bytes past the range only to end the line under way that starts in it. Answers
  // whether that line still goes on.
  bool AddPastEnd(std::string_view bytes);
  // The text ends: a line under way ends there.
  void Finish();

  bool line_under_way() const { return candidate_.active; }
  // The last byte of the bytes so far, NUL bytes left out; kUnknown when all were NUL.
  LastByte last() const { return first_unknown_ ? LastByte::kUnknown : last_; }

  std::vector<std::int64_t> found;  // the words found, for the caller to take
  std::int64_t first_word = -1;     // the word a range's first line would be, if any
  bool nul_seen = false;
  bool ctrl_z = false;  // a Ctrl-Z ended the text

 private:
  // A line that starts with the word's first letter, as far as it has come.
  struct Candidate {
    bool active = false;
    bool first = false;  // a range's first line, which may not be one
    std::size_t size = 0;
    char text[kLongestWord];
  };

  void Start(bool first);
  // Takes the candidate on over the bytes from `i` on; answers where it stopped.
  std::size_t Continue(std::string_view bytes, std::size_t i);
  void Resolve();

  Candidate candidate_;
  LastByte last_;
  bool first_unknown_;  // no byte but NUL bytes seen yet in a range
};

#endif  // SHAR_WRITER_WORD_SEARCH_H_
