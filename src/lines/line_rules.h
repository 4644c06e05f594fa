// The line rules at the level of one byte, which the kernels, the splitter and the word
// scanner all apply: a carriage return or a line feed ends a line, a Ctrl-Z ends the text,
// and a NUL byte is no part of a line. What a NUL makes each of them do differs: the splitter
// leaves it out with a warning, the word check looks past it.
//
// Everything here has internal linkage: the kernels of a set are built with that set's target
// flags, and must make no copy of anything that another object could take.
#ifndef SHAR_LINES_LINE_RULES_H_
#define SHAR_LINES_LINE_RULES_H_

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
// The byte that ends a text: nothing after it is a line.
constexpr char kCtrlZ = 26;
constexpr char kNul = '\0';

constexpr bool IsLineBreak(char c) { return c == kCarriageReturn || c == kLineFeed; }

// Whether a reader of lines stops at `c`: a line break, the Ctrl-Z that ends the text, or,
// where `nul`, a NUL byte.
constexpr bool StopsLine(char c, bool nul) {
  return IsLineBreak(c) || c == kCtrlZ || (nul && c == kNul);
}

}  // namespace

#endif  // SHAR_LINES_LINE_RULES_H_
