// The body of one member's here-document, made from the file's bytes block by block as they
// are read: the lines the line rules give, NUL bytes left out, each ended by a carriage
// return and a line feed. Every line is looked at as it passes, so what goes into the
// archive is always what was checked, whatever the file does while it is read.
#ifndef SHAR_WRITER_MEMBER_BODY_H_
#define SHAR_WRITER_MEMBER_BODY_H_

#include <cstdint>
#include <string_view>

#include "lines/line_splitter.h"
#include "streams/output_stream.h"
#include "text/bounded_text.h"

struct BodyCopy {
  // Writes the body to `out` (standard output) unless it is null, and ends the copy before a
  // line equal to the word `stop_word` (-1 for none). Runs of lines that stand within
  // `lendable`, and go out unchanged, are written from where they stand (OutputStream::WriteLent).
  BodyCopy(OutputStream* out, std::int64_t stop_word, std::string_view lendable = {});

  // Takes the next block of the file's bytes, whose text ends at its first Ctrl-Z (the bytes
  // after it are passed over). Answers false when a line equal to the stop word
  // was met: nothing of that line or after it is written. Whole lines only are written, so
  // a read that fails afterwards leaves the body after the last whole line.
  bool Add(std::string_view block);
  // Ends the text: a last line without a line end is written with one. Answers as Add does.
  bool Finish();
  // Whether the bytes taken so far end a line (a read that fails here fails between lines).
  bool at_line_start() const { return lines_.at_line_start(); }
  // Whether the text held NUL bytes, which the body leaves out.
  bool nul_left_out() const { return lines_.nul_left_out(); }
  // Whether a Ctrl-Z ended the text, and then whether bytes taken after it followed it.
  bool ended_at_ctrl_z() const { return lines_.ended_at_ctrl_z(); }
  bool bytes_after_ctrl_z() const { return lines_.bytes_after_ctrl_z(); }

  std::int64_t lines = 0;      // lines of the file so far, counted from 1, without wrapping
  std::int64_t first_cut = 0;  // the number of the first line cut to 255 characters, or 0

 private:
  // Writes the lines the bytes taken so far hold; answers false at the stop word.
  bool WriteLines();

  OutputStream* out_;
  TokenText stop_;  // the stop word, or empty
  std::string_view lendable_;
  LineSplitter lines_{NulBytes::kLeftOut};
};

#endif  // SHAR_WRITER_MEMBER_BODY_H_
