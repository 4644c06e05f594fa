/*
 * Converts between a line and its word's number, and tracks which numbers within a window are
 * taken.
 */
#include "writer/words.h"

#include <algorithm>
#include <charconv>

#include "text/text_helpers.h"

namespace {

constexpr std::string_view kWord = "SHAR_EOF";
// Eighteen digits always fit std::int64_t, so no line short enough can overflow the parse.
static_assert(kWord[0] == kWordFirst && kLongestWord == kWord.size() + 1 + 18);

}  // namespace

std::int64_t WordNumber(std::string_view line) {
  if (line.size() > kLongestWord || line.substr(0, kWord.size()) != kWord) return -1;
  std::string_view piece = line.substr(kWord.size());
  if (piece.empty()) return 0;
  // SHAR_EOF_12 gives 12; SHAR_EOF_01 and SHAR_EOF_ give -1.
  if (piece[0] != '_' || piece.size() < 2 || piece[1] == '0') return -1;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(piece.data() + 1, piece.data() + piece.size(), number);
  return error == std::errc() && end == piece.data() + piece.size() ? number : -1;
}

TokenText WordText(std::int64_t number) {
  if (number == 0) return TokenText(kWord);
  return Join<kLongestToken>({kWord, "_", NumberText(number).view()});
}

void TakenWords::Note(std::int64_t number) {
  if (number < base || number - base >= kWordWindow) return;
  std::size_t at = static_cast<std::size_t>(number - base);
  if (at >= taken.size()) taken.resize(at + 1);
  taken[at] = true;
}

// Flags 1, 1, 0, 1 give base + 2. With no gap the answer is the number after the last flag, or -1
// once the window is full.
std::int64_t TakenWords::SmallestFree() const {
  auto free = std::find(taken.begin(), taken.end(), false);
  std::int64_t at = free - taken.begin();
  return at < kWordWindow ? base + at : -1;
}
