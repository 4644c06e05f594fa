// Pure operations on byte texts: upper-casing, words, searches, numbers and path splitting.
// Positions are 1-based and 0 means "not found"; characters are bytes compared by code.
#ifndef SHAR_TEXT_TEXT_HELPERS_H_
#define SHAR_TEXT_TEXT_HELPERS_H_

#include <cstdint>
#include <string_view>

#include "text/bounded_text.h"

// The least byte that upper-casing lowers, and by how much.
constexpr unsigned char kFirstLowered = 97, kLoweredBy = 32;
// Lowers every byte of 97 or more by 32 (so "a".."z" become "A".."Z", "{" becomes "[" and
// 128..255 become 96..223); other bytes stay. The result has the size of the input.
template <std::size_t Max>
BoundedText<Max> UpperText(const BoundedText<Max>& text);
// The same for one byte.
inline char UpperByte(char c) {
  unsigned char code = static_cast<unsigned char>(c);
  return static_cast<char>(code >= kFirstLowered ? code - kLoweredBy : code);
}
// The same on a raw view, writing into `out` (which must hold text.size() bytes).
void UpperBytes(std::string_view text, char* out);
// Whether UpperText leaves `text` as it is.
bool IsFolded(std::string_view text);
// Whether UpperText of `disk` equals `wanted` (which is already upper-cased).
bool FoldedEqual(std::string_view disk, std::string_view wanted);

// The word of `text` from position `start` (1-based): leading bytes of code 32 or less are
// skipped, the word ends before the first `stop` character; cut to 20.
TokenText NextToken(std::string_view text, int start, char stop);
// The same word, not cut.
std::string_view NextWord(std::string_view text, int start, char stop);

// Deletes every occurrence of `c` from `text`.
template <std::size_t Max>
void StripChar(char c, BoundedText<Max>& text);

// "[" + text + "]", cut to 255.
LineText Bracketed(std::string_view text);

// Position of the first `c` in `text`, or 0.
int FindChar(char c, std::string_view text);

// Position where the leftmost occurrence of `pattern` starts in `text`, or 0; 0 also for an
// empty pattern or text, and for a pattern longer than the text.
int FindText(std::string_view pattern, std::string_view text);

// The number in decimal, with a minus sign when negative.
TokenText NumberText(std::int64_t number);

// A path split at its last "\", "/" or ":" into the directory (that character included, cut
// to 67), and the rest split at its first "." into name (cut to 8) and extension (the period
// and what follows, cut to 4).
struct PathParts {
  BoundedText<kLongestDirectory> directory;
  BoundedText<kLongestBase> name;
  BoundedText<kLongestExtension> extension;
};
PathParts SplitPath(std::string_view path);

template <std::size_t Max>
BoundedText<Max> UpperText(const BoundedText<Max>& text) {
  BoundedText<Max> result;
  UpperBytes(text.view(), result.data());
  result.set_size(text.size());
  return result;
}

template <std::size_t Max>
void StripChar(char c, BoundedText<Max>& text) {
  for (int at = FindChar(c, text.view()); at != 0; at = FindChar(c, text.view()))
    text.erase(at - 1, 1);
}

#endif  // SHAR_TEXT_TEXT_HELPERS_H_
