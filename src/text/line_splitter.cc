#include "text/line_splitter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The size of a piece of text that the NUL rule works on at a time.
constexpr std::size_t kNulPiece = 64 * 1024;

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Which of 64 bytes are carriage returns, line feeds and the watched byte: bit k for byte k.
struct ByteMasks {
  std::uint64_t returns = 0;
  std::uint64_t feeds = 0;
  std::uint64_t watched = 0;
};

#if defined(__SSE2__)
std::uint64_t Bits(__m128i v, char c, int shift) {
  return static_cast<std::uint64_t>(
             static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))))
         << shift;
}
#endif

// The masks of the 64 bytes at `p`.
ByteMasks Masks(const char* p, char watch) {
  ByteMasks masks;
#if defined(__SSE2__)
  for (int k = 0; k < 64; k += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    masks.returns |= Bits(v, '\r', k);
    masks.feeds |= Bits(v, '\n', k);
    masks.watched |= Bits(v, watch, k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    masks.returns |= std::uint64_t{p[k] == '\r'} << k;
    masks.feeds |= std::uint64_t{p[k] == '\n'} << k;
    masks.watched |= std::uint64_t{p[k] == watch} << k;
  }
#endif
  return masks;
}

// The number of bits set, without the call that a machine without a count instruction makes.
unsigned CountBits(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((bits * 0x0101010101010101u) >> 56);
}

unsigned Lowest(std::uint64_t bits) { return static_cast<unsigned>(std::countr_zero(bits)); }
unsigned Highest(std::uint64_t bits) { return 63u - static_cast<unsigned>(std::countl_zero(bits)); }

// The bits of the 64 bytes at `p` that equal `c`.
std::uint64_t ByteBits(const char* p, char c) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  for (int k = 0; k < 64; k += 16)
    bits |= Bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), c, k);
#else
  for (int k = 0; k < 64; ++k)
    bits |= std::uint64_t{p[k] == c} << k;
#endif
  return bits;
}

// Whether the line text `line` starts with `lead`.
bool Carries(std::string_view line, std::string_view lead) {
  return line.substr(0, lead.size()) == lead;
}

// A run of DOS lines being measured: where its current line starts, and how many lines
// it has taken.
struct DosRun {
  const char* p;
  std::size_t n;
  bool feeds;  // a line ended by a bare line feed belongs too
  char watch;
  std::string_view lead;  // every line starts with it
  std::size_t start = 0;
  long lines = 0;
  bool bare_feeds = false;  // a line it holds ends with a bare line feed

  // Takes the line break at `at`. Answers false when the run ends at `start`: before a line
  // that it cannot hold, or before a line that starts with `watch`.
  bool Take(std::size_t at) {
    if (at < start) return true;  // the line feed of a CR LF already taken
    if (at - start > kLongestLine) return false;
    std::size_t next = at + 1;
    if (p[at] == '\r') {
      if (next == n || p[next] != '\n') return false;  // a line feed may follow, or none does
      ++next;
    } else if (!feeds) {
      return false;
    } else {
      bare_feeds = true;
    }
    ++lines;
    start = next;
    return Welcome(next);
  }

  // Whether the run may take the line that starts at `at`: one that does not start with
  // `watch` and carries the lead, or none at all at the end of the bytes. A line whose lead
  // the bytes do not hold whole is not taken.
  bool Welcome(std::size_t at) const {
    return at == n || (p[at] != watch && Carries({p + at, n - at}, lead));
  }

  // Takes the 64 bytes at `i` at once when all their lines are ones the run holds, which is
  // answered; a block that holds anything else is left to Take.
  bool TakeBlock(std::size_t i) {
    ByteMasks m = Masks(p + i, watch);
    if (start > i) {  // the line feed of a CR LF that ended the block before
      m.returns &= ~std::uint64_t{1};
      m.feeds &= ~std::uint64_t{1};
    }
    const std::uint64_t after_returns = m.returns << 1;
    const std::uint64_t starts = (m.feeds << 1) | std::uint64_t{start == i};
    const unsigned first_feed = m.feeds != 0 ? Lowest(m.feeds) : 64;
    if ((m.returns >> 63) != 0 || (after_returns & ~m.feeds) != 0 ||
        (!feeds && (m.feeds & ~after_returns) != 0) || (starts & m.watched) != 0 ||
        i + first_feed > start + kLongestLine || lead.size() > 1 ||
        (lead.size() == 1 && (starts & ~ByteBits(p + i, lead[0])) != 0))
      return false;
    lines += CountBits(m.feeds);
    bare_feeds = bare_feeds || (m.feeds & ~after_returns) != 0;
    if (m.feeds != 0) start = i + Highest(m.feeds) + 1;
    return true;
  }
};

// The end of the longest run of whole DOS lines at the start of the `n` bytes at `p`, a line
// start; `lines` tells how many, `bare_feeds` whether one ends with a bare line feed.
std::size_t FindDosRun(const char* p, std::size_t n, bool feeds, char watch, std::string_view lead,
                       long& lines, bool& bare_feeds) {
  DosRun run{p, n, feeds, watch, lead};
  lines = 0;
  bare_feeds = false;
  if (!run.Welcome(0)) return 0;
  std::size_t i = 0;
  bool going = true;
  for (; going && i + 64 <= n; i += 64) {
    if (run.TakeBlock(i)) {
      // The line after the block may not belong.
      going = run.start != i + 64 || run.Welcome(run.start);
      continue;
    }
    const ByteMasks m = Masks(p + i, watch);
    for (std::uint64_t bits = m.returns | m.feeds; going && bits != 0; bits &= bits - 1)
      going = run.Take(i + Lowest(bits));
    // A line that holds more than 255 characters ends the run.
    going = going && i + 64 <= run.start + kLongestLine;
  }
  for (; going && i < n; ++i)
    if (IsBreak(p[i])) going = run.Take(i);
  lines = run.lines;
  bare_feeds = run.bare_feeds;
  return run.start;
}

// The index after the last line break among the `n` bytes at `p`, or 0 when there is none.
std::size_t AfterLastBreak(const char* p, std::size_t n) {
  std::size_t i = n;
  for (; i >= 64; i -= 64) {
    const ByteMasks m = Masks(p + i - 64, 0);
    if (std::uint64_t breaks = m.returns | m.feeds) return i - 64 + Highest(breaks) + 1;
  }
  while (i > 0 && !IsBreak(p[i - 1]))
    --i;
  return i;
}

// The end of the longest run of whole lines, of any ends and lengths, at the start of the `n`
// bytes at `p`, a line start that is not `watch`: up to the first line that starts with
// `watch`, or else to the end of the last whole line.
std::size_t FindAnyRun(const char* p, std::size_t n, char watch) {
  std::uint64_t break_before = 0;  // whether the byte before the block is a line break
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const ByteMasks m = Masks(p + i, watch);
    const std::uint64_t breaks = m.returns | m.feeds;
    if (std::uint64_t hits = ((breaks << 1) | break_before) & m.watched) return i + Lowest(hits);
    break_before = breaks >> 63;
  }
  if (i < n && break_before != 0 && p[i] == watch) return i;
  for (; i + 1 < n; ++i)
    if (IsBreak(p[i]) && p[i + 1] == watch) return i + 1;
  std::size_t end = AfterLastBreak(p, n);
  // A carriage return at the end may yet have its line feed.
  if (end == n && p[n - 1] == '\r') end = AfterLastBreak(p, n - 1);
  return end;
}

}  // namespace

// Sixteen bytes at a time where the machine has SSE2 (every x86-64 does), else byte by byte.
std::size_t FindLineBreak(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i returns = _mm_set1_epi8('\r');
  const __m128i feeds = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int bits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, returns), _mm_cmpeq_epi8(v, feeds)));
    if (bits != 0)
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(bits)));
  }
#endif
  for (; i < n; ++i)
    if (IsBreak(p[i])) return i;
  return n;
}

std::size_t CopyAsDosLines(const char* p, std::size_t n, char* out, bool& return_before) {
  std::size_t from = 0;  // the bytes from here on are not yet copied
  std::size_t written = 0;
  // Copies what comes before the bare line feed at `feed`, and the line end.
  auto end_line = [&](std::size_t feed) {
    std::memcpy(out + written, p + from, feed - from);
    written += feed - from;
    out[written++] = '\r';
    out[written++] = '\n';
    from = feed + 1;
  };
  std::uint64_t before = return_before ? 1 : 0;  // whether the byte before the block is a CR
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const ByteMasks m = Masks(p + i, 0);
    for (std::uint64_t bare = m.feeds & ~((m.returns << 1) | before); bare != 0; bare &= bare - 1)
      end_line(i + Lowest(bare));
    before = m.returns >> 63;
  }
  for (; i < n; ++i) {
    if (p[i] == '\n' && before == 0) end_line(i);
    before = p[i] == '\r';
  }
  std::memcpy(out + written, p + from, n - from);
  written += n - from;
  return_before = before != 0;
  return written;
}

std::size_t CopyWithoutLeads(const char* p, std::size_t n, std::size_t lead, char* out,
                             std::size_t& drop) {
  std::size_t from = std::min(drop, n);  // the bytes from here on are not yet copied
  drop -= from;
  std::size_t written = 0;
  // Copies the line that ends with the line feed at `feed`, and passes over the next lead.
  auto end_line = [&](std::size_t feed) {
    std::memcpy(out + written, p + from, feed + 1 - from);
    written += feed + 1 - from;
    from = feed + 1 + lead;
    if (from > n) {
      drop = from - n;
      from = n;
    }
  };
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64)
    for (std::uint64_t feeds = ByteBits(p + i, '\n'); feeds != 0; feeds &= feeds - 1)
      end_line(i + Lowest(feeds));
  for (; i < n; ++i)
    if (p[i] == '\n') end_line(i);
  std::memcpy(out + written, p + from, n - from);
  return written + n - from;
}

void LineSplitter::Feed(std::string_view block) {
  if (leave_out_nuls_) {
    raw_ = block;
    text_ = {};
  } else {
    text_ = block;
  }
  pos_ = 0;
}

void LineSplitter::Reset() {
  nul_seen_ = false;
  ended_ = false;
  raw_ = text_ = {};
  pos_ = 0;
  state_ = State::kLineStart;
  held_.clear();
  held_cut_ = false;
}

bool LineSplitter::NextText() {
  while (!raw_.empty()) {
    std::string_view piece = raw_.substr(0, kNulPiece);
    raw_.remove_prefix(piece.size());
    pos_ = 0;
    if (std::memchr(piece.data(), '\0', piece.size()) == nullptr) {
      text_ = piece;
      return true;
    }
    nul_seen_ = true;
    scratch_.resize(piece.size());
    char* end = std::remove_copy(piece.begin(), piece.end(), scratch_.data(), '\0');
    text_ = std::string_view(scratch_.data(), static_cast<std::size_t>(end - scratch_.data()));
    if (!text_.empty()) return true;
  }
  return false;
}

LinePiece LineSplitter::Next(RunLines runs, char watch, std::string_view lead) {
  LinePiece piece;
  for (;;) {
    if (pos_ == text_.size() && !NextText()) {
      if (ended_ && state_ != State::kLineStart)
        return Held(state_ == State::kAfterReturn ? LineEnding::kReturn : LineEnding::kTextEnd);
      return LinePiece{};
    }
    if (state_ == State::kLineStart ? FromLineStart(runs, watch, lead, piece) : Continue(piece))
      return piece;
  }
}

LinePiece LineSplitter::Held(LineEnding ending) {
  state_ = State::kLineStart;
  return LinePiece{LinePiece::kLine, held_, 1, ending, held_cut_};
}

bool LineSplitter::FromLineStart(RunLines runs, char watch, std::string_view lead,
                                 LinePiece& piece) {
  const char* p = text_.data() + pos_;
  const std::size_t n = text_.size() - pos_;
  if (runs == RunLines::kAny && p[0] != watch) {
    if (std::size_t end = FindAnyRun(p, n, watch); end > 0) {
      piece = LinePiece{LinePiece::kRun, {p, end}, 0};
      pos_ += end;
      return true;
    }
  }
  const std::size_t limit = std::min(n, kLongestLine + 1);
  const std::size_t k = FindLineBreak(p, limit);
  held_cut_ = false;
  if (k == limit) {
    // The line runs on past the bytes at hand, or past 255 characters.
    held_.assign(p, std::min(k, kLongestLine));
    state_ = held_.size() == kLongestLine ? State::kSkipping : State::kTaking;
    pos_ += held_.size();
    return false;
  }
  std::size_t next = k + 1;
  LineEnding ending = LineEnding::kFeed;
  bool as_it_stands = runs == RunLines::kDosOrFeed;
  if (p[k] == '\r') {
    if (next == n) {
      // Whether a line feed belongs to this line end shows only in the next bytes.
      held_.assign(p, k);
      state_ = State::kAfterReturn;
      pos_ += n;
      return false;
    }
    ending = LineEnding::kReturn;
    const bool dos = p[next] == '\n';
    next += dos;
    as_it_stands = dos && (runs == RunLines::kDos || runs == RunLines::kDosOrFeed);
  }
  if (as_it_stands && (k == 0 || p[0] != watch) && Carries({p, k}, lead)) {
    long lines = 0;
    bool bare_feeds = false;
    const std::size_t end = next + FindDosRun(p + next, n - next, runs == RunLines::kDosOrFeed,
                                              watch, lead, lines, bare_feeds);
    piece = LinePiece{LinePiece::kRun, {p, end}, lines + 1};
    piece.feeds = bare_feeds || ending == LineEnding::kFeed;
    pos_ += end;
    return true;
  }
  piece = LinePiece{LinePiece::kLine, {p, k}, 1, ending, false};
  pos_ += next;
  return true;
}

bool LineSplitter::Continue(LinePiece& piece) {
  const char* p = text_.data();
  const std::size_t n = text_.size();
  if (state_ == State::kAfterReturn) {
    if (p[pos_] == '\n') ++pos_;
    piece = Held(LineEnding::kReturn);
    return true;
  }
  if (state_ == State::kTaking) {
    const std::size_t limit = std::min(n - pos_, kLongestLine - held_.size());
    const std::size_t k = FindLineBreak(p + pos_, limit);
    held_.append(p + pos_, k);
    pos_ += k;
    if (k < limit) return EndHeld(piece);
    if (held_.size() < kLongestLine) return false;
    state_ = State::kSkipping;
  }
  const std::size_t k = FindLineBreak(p + pos_, n - pos_);
  if (k > 0) held_cut_ = true;
  pos_ += k;
  return pos_ < n && EndHeld(piece);
}

bool LineSplitter::EndHeld(LinePiece& piece) {
  if (text_[pos_] == '\n') {
    ++pos_;
    piece = Held(LineEnding::kFeed);
    return true;
  }
  if (pos_ + 1 == text_.size()) {
    state_ = State::kAfterReturn;
    ++pos_;
    return false;
  }
  pos_ += text_[pos_ + 1] == '\n' ? 2 : 1;
  piece = Held(LineEnding::kReturn);
  return true;
}
