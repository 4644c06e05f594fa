#include "lines/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace {

bool Continues(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

// How many bytes at the end of `kept` begin a well-formed UTF-8 character that `next`, the
// line's bytes after them, completes (a lead byte C2 to F4 and the continuation bytes it
// needs, no overlong form, no surrogate, nothing past U+10FFFF); 0 when none does.
std::size_t SplitCharacter(std::string_view kept, std::string_view next) {
  for (std::size_t k = 1; k <= 3 && k <= kept.size(); ++k) {
    const unsigned char lead = static_cast<unsigned char>(kept[kept.size() - k]);
    if (Continues(lead)) continue;
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length <= k || next.size() < length - k) return 0;
    unsigned char bytes[4];
    for (std::size_t i = 0; i < length; ++i)
      bytes[i] = static_cast<unsigned char>(i < k ? kept[kept.size() - k + i] : next[i - k]);
    // The second byte's range narrows for the leads whose widest forms are not characters.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    bool formed = Continues(bytes[1], low, high);
    for (std::size_t i = 2; i < length; ++i)
      formed = formed && Continues(bytes[i]);
    return formed ? k : 0;
  }
  return 0;
}

}  // namespace

void LineSplitter::Feed(std::string_view block) {
  if (ctrl_z_) {
    after_ctrl_z_ = after_ctrl_z_ || !block.empty();
    return;
  }
  text_ = block;
  pos_ = 0;
  clean_ = !leave_out_nuls_;
}

void LineSplitter::Reset() {
  nul_seen_ = false;
  ended_ = false;
  ctrl_z_ = false;
  after_ctrl_z_ = false;
  text_ = {};
  pos_ = 0;
  clean_ = true;
  state_ = State::kLineStart;
  held_.clear();
  held_cut_ = false;
  cut_size_ = 0;
}

// A Ctrl-Z ends the text there. The bytes fed are looked at as they stand until a NUL shows
// among them; from there on the rest of them, up to a Ctrl-Z, is looked at without its NUL
// bytes. Either way the bytes before were as they are, so the step under way starts again.
bool LineSplitter::Stopped(std::size_t at) {
  if (at >= text_.size()) return false;
  if (text_[at] == kCtrlZ) {
    after_ctrl_z_ = after_ctrl_z_ || at + 1 < text_.size();
    text_ = text_.substr(0, at);
    ctrl_z_ = ended_ = true;
    return true;
  }
  if (clean_ || text_[at] != kNul) return false;
  std::string_view rest = text_.substr(pos_);
  if (std::size_t ctrl_z = rest.find(kCtrlZ); ctrl_z != std::string_view::npos) {
    after_ctrl_z_ = ctrl_z + 1 < rest.size();
    rest = rest.substr(0, ctrl_z + 1);
  }
  scratch_.resize(rest.size());
  char* end = std::remove_copy(rest.begin(), rest.end(), scratch_.data(), kNul);
  text_ = std::string_view(scratch_.data(), static_cast<std::size_t>(end - scratch_.data()));
  pos_ = 0;
  clean_ = true;
  nul_seen_ = true;
  return true;
}

LinePiece LineSplitter::Next(RunLines runs, std::string_view word, std::string_view lead) {
  LinePiece piece;
  for (;;) {
    if (pos_ == text_.size()) {
      if (ended_ && state_ != State::kLineStart)
        return Held(state_ == State::kAfterReturn ? LineEnding::kReturn : LineEnding::kTextEnd);
      return LinePiece{};
    }
    if (state_ == State::kLineStart ? FromLineStart(runs, word, lead, piece) : Continue(piece))
      return piece;
  }
}

// A cut line leaves out a UTF-8 character that the cut would split.
LinePiece LineSplitter::Held(LineEnding ending) {
  state_ = State::kLineStart;
  std::string_view line = held_.view();
  if (held_cut_) line.remove_suffix(SplitCharacter(line, std::string_view(cut_, cut_size_)));
  return LinePiece{LinePiece::kLine, line, 1, ending, held_cut_};
}

bool LineSplitter::FromLineStart(RunLines runs, std::string_view word, std::string_view lead,
                                 LinePiece& piece) {
  const char* p = text_.data() + pos_;
  const std::size_t n = text_.size() - pos_;
  const std::size_t limit = std::min(n, kLongestLine + 1);
  const std::size_t k = FindLineBreak(p, limit, !clean_);
  if (Stopped(pos_ + k)) return false;
  held_cut_ = false;
  cut_size_ = 0;
  if (k == limit) {
    // The line runs on past the bytes at hand, or past 255 characters.
    held_.assign(std::string_view(p, std::min(k, kLongestLine)));
    state_ = held_.size() == kLongestLine ? State::kSkipping : State::kTaking;
    pos_ += held_.size();
    return false;
  }
  std::size_t next = k + 1;
  LineEnding ending = LineEnding::kFeed;
  bool as_it_stands = runs == RunLines::kDosOrFeed;
  if (p[k] == kCarriageReturn) {
    if (next == n) {
      // Whether a line feed belongs to this line end shows only in the next bytes.
      held_.assign(std::string_view(p, k));
      state_ = State::kAfterReturn;
      pos_ += n;
      return false;
    }
    if (Stopped(pos_ + next)) return false;
    ending = LineEnding::kReturn;
    const bool dos = p[next] == kLineFeed;
    next += dos;
    as_it_stands = dos && runs != RunLines::kNone;
  }
  const std::string_view line(p, k);
  if (as_it_stands && (word.empty() || line != word) && line.starts_with(lead)) {
    const RunFound run =
        FindDosRun(RunQuery{p + next, n - next, runs == RunLines::kDosOrFeed, word.data(),
                            word.size(), lead.data(), lead.size(), !clean_});
    piece = LinePiece{LinePiece::kRun, {p, next + run.end}, run.lines + 1};
    piece.feeds = run.bare_feeds || ending == LineEnding::kFeed;
    pos_ += next + run.end;
    return true;
  }
  piece = LinePiece{LinePiece::kLine, line, 1, ending, false};
  pos_ += next;
  return true;
}

bool LineSplitter::Continue(LinePiece& piece) {
  const char* p = text_.data();
  const std::size_t n = text_.size();
  if (state_ == State::kAfterReturn) {
    if (Stopped(pos_)) return false;
    if (p[pos_] == kLineFeed) ++pos_;
    piece = Held(LineEnding::kReturn);
    return true;
  }
  if (state_ == State::kTaking) {
    const std::size_t limit = std::min(n - pos_, kLongestLine - held_.size());
    const std::size_t k = FindLineBreak(p + pos_, limit, !clean_);
    if (Stopped(pos_ + k)) return false;
    held_.append(std::string_view(p + pos_, k));
    pos_ += k;
    if (k < limit) return EndHeld(piece);
    if (held_.size() < kLongestLine) return false;
    state_ = State::kSkipping;
  }
  const std::size_t k = FindLineBreak(p + pos_, n - pos_, !clean_);
  if (Stopped(pos_ + k)) return false;
  if (k > 0) held_cut_ = true;
  for (std::size_t i = 0; i < k && cut_size_ < sizeof cut_; ++i)
    cut_[cut_size_++] = p[pos_ + i];
  pos_ += k;
  return pos_ < n && EndHeld(piece);
}

bool LineSplitter::EndHeld(LinePiece& piece) {
  if (text_[pos_] == kLineFeed) {
    ++pos_;
    piece = Held(LineEnding::kFeed);
    return true;
  }
  if (pos_ + 1 == text_.size()) {
    state_ = State::kAfterReturn;
    ++pos_;
    return false;
  }
  if (Stopped(pos_ + 1)) return false;
  pos_ += text_[pos_ + 1] == kLineFeed ? 2 : 1;
  piece = Held(LineEnding::kReturn);
  return true;
}
