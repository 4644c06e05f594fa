/*
 * Small text routines for folding case, taking words, searching, printing numbers and splitting
 * paths. Positions are 1-based, with 0 for "not found", so a caller can test a result directly.
 * NextWord and the searches work on the caller's bytes without copying, while the functions that
 * answer a bounded text copy, and cut at its length.
 */
#include "text/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <cstring>

void UpperBytes(std::string_view text, char* out) {
  std::transform(text.begin(), text.end(), out, UpperByte);
}

bool IsFolded(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return UpperByte(c) == c; });
}

// Only `disk` is folded, so `wanted` must be folded already. The size test comes first because
// std::equal reads as many characters of `wanted` as `disk` has.
bool FoldedEqual(std::string_view disk, std::string_view wanted) {
  return disk.size() == wanted.size() &&
         std::equal(disk.begin(), disk.end(), wanted.begin(),
                    [](char d, char w) { return UpperByte(d) == w; });
}

TokenText NextToken(std::string_view text, int start, char stop) {
  return TokenText(NextWord(text, start, stop));
}

// The result points into `text` and lives no longer than its bytes. From "  ab cd" with start 1
// and a space as stop it is "ab"; with start 5 it is "cd". Without a stop character the whole rest
// is taken.
std::string_view NextWord(std::string_view text, int start, char stop) {
  std::size_t skip = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
  if (skip >= text.size()) return {};
  text.remove_prefix(skip);
  // The unsigned cast keeps bytes above 127 from counting as negative and being skipped as blanks.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
    text.remove_prefix(1);
  int at = FindChar(stop, text);
  if (at != 0) text = text.substr(0, at - 1);
  return text;
}

LineText Bracketed(std::string_view text) { return Join({"[", text, "]"}); }

int FindChar(char c, std::string_view text) {
  const void* hit = text.empty() ? nullptr : std::memchr(text.data(), c, text.size());
  return hit ? static_cast<int>(static_cast<const char*>(hit) - text.data()) + 1 : 0;
}

// A Horspool search whose shift table marks the pattern's last character with 0: a text
// character with shift 0 may end a match and is checked by comparing backwards.
int FindText(std::string_view pattern, std::string_view text) {
  const std::size_t m = pattern.size();
  const std::size_t n = text.size();
  if (m == 0 || n == 0 || m > n) return 0;
  if (m == 1) return FindChar(pattern[0], text);
  std::size_t shift[256];
  for (std::size_t& s : shift)
    s = m;
  // A repeated character keeps the shift of its last place, the smallest; a larger one could jump
  // over a match. For "ab" the shifts are a 1, b 0 and 2 for the others, so in "xxab" e goes from
  // 1 to 3 and the answer is 3.
  for (std::size_t k = 0; k + 1 < m; ++k)
    shift[static_cast<unsigned char>(pattern[k])] = m - 1 - k;
  shift[static_cast<unsigned char>(pattern[m - 1])] = 0;
  // e is the 0-based text index under the pattern's last character.
  for (std::size_t e = m - 1; e < n;) {
    std::size_t s = shift[static_cast<unsigned char>(text[e])];
    if (s != 0) {
      e += s;
      continue;
    }
    std::size_t k = 0;
    while (k < m && pattern[m - 1 - k] == text[e - k])
      ++k;
    if (k == m) return static_cast<int>(e - m + 2);
    // The shift here is 0, so without this step the search would never move on.
    e += 1;
  }
  return 0;
}

TokenText NumberText(std::int64_t number) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room and TokenText cuts nothing.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
  (void)ec;
  return TokenText(std::string_view(digits, end - digits));
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  std::size_t last = path.find_last_of("\\/:");
  std::string_view rest = path;
  if (last != std::string_view::npos) {
    parts.directory.assign(path.substr(0, last + 1));
    rest = path.substr(last + 1);
  }
  // The first period divides the name: "a.b.c" gives "a" and passes on ".b.c". With no period,
  // substr takes all of `rest`.
  std::size_t period = rest.find('.');
  parts.name.assign(rest.substr(0, period));
  if (period != std::string_view::npos) parts.extension.assign(rest.substr(period));
  return parts;
}
