// Messages: each goes to the standard error handle at once, unbuffered, and every line the
// program writes ends with a carriage return and a line feed.
#ifndef SHAR_TEXT_MESSAGES_H_
#define SHAR_TEXT_MESSAGES_H_

#include <string_view>

constexpr std::string_view kLineEnd = "\r\n";

// What every warning starts with.
constexpr std::string_view kWarning = "shar:  WARNING!  ";

// Writes `text` to the standard error handle at once, unbuffered; a failure is ignored.
void WriteMessage(std::string_view text);

#endif  // SHAR_TEXT_MESSAGES_H_
