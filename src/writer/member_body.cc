#include "writer/member_body.h"

#include <algorithm>
#include <charconv>

#include "text/text_helpers.h"

namespace {

constexpr std::string_view kWord = "SHAR_EOF";
constexpr std::size_t kLongest = LineText::kMax;

// Only a line that starts so can be a word.
bool MayBeWord(char first) { return first == kWord[0]; }

}  // namespace

std::int64_t WordNumber(std::string_view line) {
  if (line.size() > kLongestWord || line.substr(0, kWord.size()) != kWord) return -1;
  std::string_view piece = line.substr(kWord.size());
  if (piece.empty()) return 0;
  if (piece[0] != '_' || piece.size() < 2 || piece[1] == '0') return -1;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(piece.data() + 1, piece.data() + piece.size(), number);
  return error == std::errc() && end == piece.data() + piece.size() ? number : -1;
}

BoundedText<20> WordText(std::int64_t number) {
  if (number == 0) return BoundedText<20>(kWord);
  return Join<20>({kWord, "_", NumberText(static_cast<long>(number)).view()});
}

void TakenWords::Note(std::int64_t number) {
  if (number < base || number - base >= kWordWindow) return;
  std::size_t at = static_cast<std::size_t>(number - base);
  if (at >= taken.size()) taken.resize(at + 1);
  taken[at] = true;
}

std::int64_t TakenWords::SmallestFree() const {
  auto free = std::find(taken.begin(), taken.end(), false);
  std::int64_t at = free - taken.begin();
  return at < kWordWindow ? base + at : -1;
}

bool BodyCopy::Add(std::string_view block) {
  while (!block.empty()) {
    // A piece that was all NUL bytes is no text at all.
    std::string_view text = nuls_.Next(block);
    if (!text.empty() && !AddText(text)) return false;
  }
  return true;
}

bool BodyCopy::AddText(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  bool stopped = false;
  std::size_t i = 0;
  if (state_ != State::kLineStart) {
    i = Continue(p, n, i, stopped);
    if (stopped) return false;
  }
  // Lines that are already DOS lines go out as they stand, many at a time, from `run` on.
  std::size_t run = i;
  while (i < n) {
    const std::size_t limit = std::min(n - i, kLongest + 1);
    const std::size_t k = FindLineBreak(p + i, limit);
    if (k == limit) {
      // The line runs on past the block, or past 255 characters: hold what is kept of it.
      Write({p + run, i - run});
      held_.assign(p + i, std::min(k, kLongest));
      held_cut_ = false;
      state_ = held_.size() == kLongest ? State::kSkipping : State::kTaking;
      i = Continue(p, n, i + held_.size(), stopped);
      if (stopped) return false;
      run = i;
      continue;
    }
    const std::size_t end = i + k;
    std::size_t next = end + 1;
    bool as_is = false;
    if (p[end] == '\r') {
      if (next == n) {
        // Whether a line feed belongs to this line end shows only in the next block.
        Write({p + run, i - run});
        held_.assign(p + i, k);
        held_cut_ = false;
        state_ = State::kAfterReturn;
        return true;
      }
      as_is = p[next] == '\n';
      next += as_is;
    }
    ++lines;
    if (MayBeWord(p[i]) && !Check({p + i, k})) {
      Write({p + run, i - run});
      return false;
    }
    if (!as_is) {
      Write({p + run, end - run});
      Write(kLineEnd);
      run = next;
    }
    i = next;
  }
  Write({p + run, i - run});
  return true;
}

bool BodyCopy::Finish() { return state_ == State::kLineStart || WriteHeld(); }

bool BodyCopy::Check(std::string_view line) {
  std::int64_t number = WordNumber(line);
  return number < 0 || number != stop_word;
}

std::size_t BodyCopy::Continue(const char* p, std::size_t n, std::size_t i, bool& stopped) {
  if (state_ == State::kAfterReturn) {
    if (i < n && p[i] == '\n') ++i;
    stopped = !WriteHeld();
    return i;
  }
  if (state_ == State::kTaking) {
    const std::size_t limit = std::min(n - i, kLongest - held_.size());
    const std::size_t k = FindLineBreak(p + i, limit);
    held_.append(p + i, k);
    i += k;
    if (k < limit) return EndHeld(p, n, i, stopped);
    if (held_.size() < kLongest) return n;
    state_ = State::kSkipping;
  }
  const std::size_t k = FindLineBreak(p + i, n - i);
  if (k > 0) held_cut_ = true;
  i += k;
  return i < n ? EndHeld(p, n, i, stopped) : n;
}

std::size_t BodyCopy::EndHeld(const char* p, std::size_t n, std::size_t at, bool& stopped) {
  if (p[at] == '\r') {
    if (at + 1 == n) {
      state_ = State::kAfterReturn;
      return n;
    }
    if (p[at + 1] == '\n') ++at;
  }
  stopped = !WriteHeld();
  return at + 1;
}

bool BodyCopy::WriteHeld() {
  state_ = State::kLineStart;
  ++lines;
  if (held_cut_ && first_cut == 0) first_cut = lines;
  if (!held_.empty() && MayBeWord(held_[0]) && !Check(held_)) return false;
  Write(held_);
  Write(kLineEnd);
  return true;
}

void BodyCopy::Write(std::string_view bytes) {
  if (out != nullptr && !bytes.empty()) StrictIO(*out, out->WriteText(bytes), Site::kBodyLine);
}

void WordSearch::Add(std::string_view block) {
  while (!block.empty())
    AddText(nuls_.Next(block));
}

void WordSearch::AddText(std::string_view text) {
  const std::size_t n = text.size();
  if (n == 0) return;
  std::size_t from = 0;
  if (pending_) {
    // The line goes on; once it is longer than any word, it is none.
    pending_ = false;
    const std::size_t limit = std::min(n, kLongestWord + 1 - line_.size());
    const std::size_t k = FindLineBreak(text.data(), limit);
    line_.append(text.data(), k);
    if (k < limit)
      Note(line_);
    else if (k == n)
      pending_ = line_.size() <= kLongestWord;
    from = k;
  } else if (at_line_start_ && MayBeWord(text[0])) {
    LookAt(text, 0);
  }
  while (from < n) {
    const std::size_t at = from + FindLineStart(text.data() + from, n - from, kWord[0]);
    if (at >= n) break;
    LookAt(text, at);
    from = at;
  }
  at_line_start_ = !pending_ && (text[n - 1] == '\r' || text[n - 1] == '\n');
}

void WordSearch::LookAt(std::string_view text, std::size_t at) {
  const std::size_t limit = std::min(text.size() - at, kLongestWord + 1);
  const std::size_t k = FindLineBreak(text.data() + at, limit);
  if (k < limit) {
    Note(text.substr(at, k));
  } else if (at + k == text.size() && k <= kLongestWord) {
    pending_ = true;
    line_.assign(text.substr(at, k));
  }
}

void WordSearch::Finish() {
  if (pending_) Note(line_);
  pending_ = false;
}

void WordSearch::Note(std::string_view line) {
  if (std::int64_t number = WordNumber(line); number >= 0) taken.Note(number);
}
