// The body of one member's here-document, made from the file's bytes block by block as they
// are read: the lines the line rules give, NUL bytes left out, each ended by a carriage
// return and a line feed. Every line is looked at as it passes, so what goes into the
// archive is always what was checked, whatever the file does while it is read.
#ifndef SHAR_WRITER_MEMBER_BODY_H_
#define SHAR_WRITER_MEMBER_BODY_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/bounded_text.h"
#include "text/line_splitter.h"
#include "text/text_lines.h"

// The words that end a here-document: SHAR_EOF is number 0, SHAR_EOF_k is number k, for k
// of at most 18 digits. The number of the word that `line` is, or -1 when it is none.
std::int64_t WordNumber(std::string_view line);
// The word of number `number`.
BoundedText<20> WordText(std::int64_t number);

// The numbers of the words that lines equal, among kWordWindow numbers from `base`.
constexpr std::int64_t kWordWindow = std::int64_t{1} << 23;
struct TakenWords {
  std::int64_t base = 0;
  std::vector<bool> taken;  // from base on, as far as the largest number noted

  void Note(std::int64_t number);
  // The smallest number of the window that no line equals, or -1 when all are taken.
  std::int64_t SmallestFree() const;
};

struct BodyCopy {
  // Writes the body to `out` (standard output) unless it is null, and ends the copy before a
  // line equal to the word `stop_word` (-1 for none).
  BodyCopy(OutputText* out, std::int64_t stop_word) : out(out), stop_word(stop_word) {}

  OutputText* out;
  std::int64_t stop_word;

  // Takes the next block of the file's text. Answers false when a line equal to `stop_word`
  // was met: nothing of that line or after it is written. Whole lines only are written, so
  // a read that fails afterwards leaves the body after the last whole line.
  bool Add(std::string_view block);
  // Ends the text: a last line without a line end is written with one. Answers as Add does.
  bool Finish();
  // Whether the bytes taken so far end a line (a read that fails here fails between lines).
  bool at_line_start() const { return lines_.at_line_start(); }
  // Whether the text held NUL bytes, which the body leaves out.
  bool nul_left_out() const { return lines_.nul_left_out(); }

  long lines = 0;      // lines of the file so far, counted from 1
  long first_cut = 0;  // the number of the first line cut to 255 characters, or 0

 private:
  // Writes the lines the bytes taken so far hold; answers false at the stop word.
  bool WriteLines();

  LineSplitter lines_{true};
};

// Notes in `taken` the words that the lines of a text equal, NUL bytes left out, block by
// block as BodyCopy would meet them, looking only at the lines that start as a word does.
struct WordSearch {
  explicit WordSearch(TakenWords& taken) : taken(taken) {}

  void Add(std::string_view block);
  // Ends the text: a last line without a line end counts too.
  void Finish();

  TakenWords& taken;

 private:
  void NoteLines();

  LineSplitter lines_{true};
};

#endif  // SHAR_WRITER_MEMBER_BODY_H_
