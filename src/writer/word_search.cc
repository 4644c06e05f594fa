/*
 * Add moves between two states: with no candidate line, the kernel skips to the next byte that
 * matters; with one, Continue gathers its bytes until the line ends or outgrows any word. Resolve
 * then turns the gathered text into a word number. The candidate and last_ live across calls, so a
 * line may be split over blocks at any point.
 */
#include "writer/word_search.h"

#include "lines/kernels.h"
#include "lines/line_rules.h"

bool WordScanner::Add(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n && !ctrl_z) {
    if (candidate_.active) {
      i = Continue(bytes, i);
      continue;
    }
    const char c = p[i];
    if (c == kNul) {
      nul_seen = true;
      ++i;
      continue;
    }
    if (first_unknown_) {
      // The first byte of a range: whether a line starts here shows in the range before.
      first_unknown_ = false;
      // Any other first byte goes on to the kernel with last_ at kOther, so it is taken as the
      // middle of a line.
      if (c == kWordFirst) {
        Start(true);
        continue;
      }
    }
    const std::size_t k = i + NextWordStart(p + i, n - i, kWordFirst, last_ == LastByte::kBreak);
    // When k equals i nothing was passed over and last_ stands, which carries a line start across
    // NUL bytes and block edges.
    if (k > i) last_ = IsLineBreak(p[k - 1]) ? LastByte::kBreak : LastByte::kOther;
    if (k == n) break;
    // A NUL is taken at the top of the loop.
    if (p[k] == kCtrlZ)
      ctrl_z = true;
    else if (p[k] == kWordFirst)
      Start(false);
    // The word's first letter is not consumed here: Continue starts at it and stores it as the
    // candidate's first character.
    i = k;
  }
  return !ctrl_z;
}

bool WordScanner::AddPastEnd(std::string_view bytes) {
  // Continue returns just after the line's end, and the rest of `bytes` is left unread, so no
  // later line is counted.
  if (candidate_.active) Continue(bytes, 0);
  return candidate_.active;
}

void WordScanner::Finish() {
  if (candidate_.active) Resolve();
}

std::size_t WordScanner::Continue(std::string_view bytes, std::size_t i) {
  for (; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == kNul) {
      nul_seen = true;
    } else if (IsLineBreak(c) || c == kCtrlZ) {
      Resolve();
      last_ = LastByte::kBreak;
      ctrl_z = c == kCtrlZ;
      // The line end is consumed; after a carriage return, a following line feed merely leaves
      // last_ at kBreak.
      return i + 1;
    } else if (candidate_.size == kLongestWord) {
      // Longer than any word: the rest of the line does not matter.
      candidate_.active = false;
      last_ = LastByte::kOther;
      return i + 1;
    } else {
      candidate_.text[candidate_.size++] = c;
    }
  }
  return i;
}

void WordScanner::Start(bool first) {
  last_ = LastByte::kOther;
  candidate_.active = true;
  candidate_.first = first;
  candidate_.size = 0;
}

void WordScanner::Resolve() {
  candidate_.active = false;
  const std::int64_t number = WordNumber(std::string_view(candidate_.text, candidate_.size));
  if (number < 0) return;
  // A range cannot tell whether its first line is a real one, so that word stays out of `found`.
  if (candidate_.first)
    first_word = number;
  else
    found.push_back(number);
}
