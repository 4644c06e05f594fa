// The words that end the here-documents of an archive: SHAR_EOF is number 0, SHAR_EOF_k is
// number k, for k of at most 18 digits without a leading zero.
#ifndef SHAR_WRITER_WORDS_H_
#define SHAR_WRITER_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/bounded_text.h"

// The letter every word starts with, and the length of the longest word.
constexpr char kWordFirst = 'S';
constexpr std::size_t kLongestWord = 8 + 1 + 18;

// The number of the word that `line` is, or -1 when it is none.
std::int64_t WordNumber(std::string_view line);
// The word of number `number`.
TokenText WordText(std::int64_t number);

// The numbers of the words that lines equal, among kWordWindow numbers from `base`: a bit
// each, so at most 1 MiB, and a window that no text short of 150 MB of words fills.
constexpr std::int64_t kWordWindow = std::int64_t{1} << 23;
struct TakenWords {
  std::int64_t base = 0;
  std::vector<bool> taken;  // from base on, as far as the largest number noted

  void Note(std::int64_t number);
  // The smallest number of the window that no line equals, or -1 when all are taken.
  std::int64_t SmallestFree() const;
};

#endif  // SHAR_WRITER_WORDS_H_
