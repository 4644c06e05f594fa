// Messages: each goes to the standard error handle at once, unbuffered, and every line the
// program writes ends with a carriage return and a line feed.
#ifndef SHAR_TEXT_MESSAGES_H_
#define SHAR_TEXT_MESSAGES_H_

#include <string_view>

#include "text/bounded_text.h"

constexpr std::string_view kLineEnd = "\r\n";

// What every warning starts with.
constexpr std::string_view kWarning = "shar:  WARNING!  ";

// Writes `text` to the standard error handle at once, unbuffered; a failure is ignored.
void WriteMessage(std::string_view text);

// Writes the warning "shar:  WARNING!  " + `what` + "[" + `name` + "]", and " Line: " and
// `line` after it where `line` is not 0.
void Warn(std::string_view what, std::string_view name, long line = 0);
// What a warning about a line longer than the longest kept says before the name.
LineText LineCutWarning();

#endif  // SHAR_TEXT_MESSAGES_H_
