// Messages: each goes to the standard error handle at once, unbuffered, and every line the
// program writes ends with a carriage return and a line feed. On a terminal, no control byte
// of a message reaches the screen as it is, but the line end the program gives it.
#ifndef SHAR_TEXT_MESSAGES_H_
#define SHAR_TEXT_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/bounded_text.h"

constexpr std::string_view kLineEnd = "\r\n";

// What every warning starts with.
constexpr std::string_view kWarning = "shar:  WARNING!  ";

// Writes `text` (at most 255 bytes, no line end of the program's own) to the standard error
// handle at once, unbuffered; a failure is ignored.
void WriteMessage(std::string_view text);
// Writes `body` and the line end, cut to 255 bytes together, as WriteMessage does.
void WriteMessageLine(std::string_view body);

// A message as the standard error handle is given it: the bytes as they are, or, where it is
// a terminal, with its control bytes shown (ShowControls).
struct ShownMessage {
  char bytes[4 * kLongestLine + 8];
  std::size_t size = 0;
  std::string_view view() const { return {bytes, size}; }
};
// What WriteMessageLine(body) writes.
void ShowMessageLine(std::string_view body, ShownMessage& shown);

// Copies `text` to `out` (room for 4 * text.size() bytes) with every byte from 0 to 31 but the
// tab, and 127, written as "^" and the byte XOR 64 ("^[" for ESC, "^?" for 127), and each C1
// control in UTF-8 (C2 80 to C2 9F) as "M-BM-^@" to "M-BM-^_"; every other byte stays.
// Answers how many bytes it wrote.
std::size_t ShowControls(std::string_view text, char* out);

// Writes the warning "shar:  WARNING!  " + `what` + "[" + `name` + "]", and " Line: " and
// `line` after it where `line` is not 0.
void Warn(std::string_view what, std::string_view name, std::int64_t line = 0);
// What a warning about a line longer than the longest kept says before the name.
LineText LineCutWarning();

#endif  // SHAR_TEXT_MESSAGES_H_
