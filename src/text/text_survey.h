// A survey of a file's bytes, fed block by block at the speed of reading them, that tells
// whether the line reader would give back exactly those bytes, and whether a line of them,
// or a piece of a line between line feeds, may start with a given word.
#ifndef SHAR_TEXT_TEXT_SURVEY_H_
#define SHAR_TEXT_TEXT_SURVEY_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

struct TextSurvey {
  // `word` is what a line or piece is looked for at the start of; its first four bytes count.
  explicit TextSurvey(std::string_view word);

  // Takes the next block of the file.
  void Add(std::string_view block);
  // Ends the survey of a file of `file_size` bytes: blocks that stopped short of that (at a
  // Ctrl-Z, or at a read error) make it not plain.
  void Finish(std::uint64_t file_size);

  // Every carriage return is followed by a line feed, no line is longer than 255 characters
  // and no Ctrl-Z stops the reading: the lines read are the bytes, each line with its end.
  bool plain = true;
  // Whether the bytes end with a carriage return and a line feed.
  bool ends_with_line_end = false;
  // Some line or piece may start with the word; false is certain, true means look closer.
  bool may_start_with_word = false;
  std::uint64_t size = 0;  // bytes surveyed

 private:
  void Examine(const unsigned char* p, std::size_t n, std::uint64_t at);
  void CheckLineLength(const unsigned char* p, std::size_t chunk_begin, std::size_t chunk_end,
                       std::size_t n, std::uint64_t at);

  unsigned char word_[4];
  unsigned char tail_[8] = {};    // the last bytes surveyed, tail_[7] the very last
  std::uint64_t line_start_ = 0;  // where the line after the last carriage return starts
};

#endif  // SHAR_TEXT_TEXT_SURVEY_H_
