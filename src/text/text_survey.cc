#include "text/text_survey.h"

#include <string.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kChunk = 128;
constexpr std::size_t kLongestLine = 255;

constexpr std::size_t kChunksPerRun = 32;

bool IsLineBreak(unsigned char c) { return c == '\r' || c == '\n'; }

struct RunFacts {
  std::uint32_t no_return = 0;  // bit k: chunk k holds no carriage return
  bool bare = false;            // a carriage return without a line feed after it
  bool word = false;            // a line break followed by the word's four bytes
};

// Up to 32 chunks from `p` (`n` bytes, with four more readable after them), in a loop simple
// enough to run on vector registers, built for wide ones too where the machine has them. It
// looks for the word's first two bytes only; a run where they follow a line break is looked
// at again for all four, which is rare.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
RunFacts
ExamineRun(const unsigned char* p, std::size_t n, const unsigned char* word) {
  const unsigned char w0 = word[0], w1 = word[1];
  RunFacts facts;
  unsigned char bare = 0, found = 0;
  for (std::size_t c = 0, k = 0; c < n; c += kChunk, ++k) {
    const std::size_t e = std::min(c + kChunk, n);
    unsigned char cr = 0;
    for (std::size_t i = c; i < e; ++i) {
      unsigned char is_cr = p[i] == '\r';
      cr |= is_cr;
      bare |= is_cr & (p[i + 1] != '\n');
      found |= (is_cr | (p[i] == '\n')) & (p[i + 1] == w0) & (p[i + 2] == w1);
    }
    if (!cr) facts.no_return |= std::uint32_t{1} << k;
  }
  facts.bare = bare;
  for (std::size_t i = 0; found && !facts.word && i < n; ++i)
    facts.word = IsLineBreak(p[i]) && std::memcmp(p + i + 1, word, 4) == 0;
  return facts;
}

}  // namespace

TextSurvey::TextSurvey(std::string_view word) {
  for (std::size_t i = 0; i < 4; ++i)
    word_[i] = static_cast<unsigned char>(i < word.size() ? word[i] : '\0');
  // The file starts as a line does after a line feed.
  tail_[7] = '\n';
}

void TextSurvey::Add(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n == 0) return;
  const std::uint64_t at = size;

  // Where this block meets the last one: the pair across the seam, and words that start in
  // the last bytes surveyed or at this block's first byte.
  unsigned char window[8];
  std::memcpy(window, tail_ + 4, 4);
  std::size_t joined = std::min<std::size_t>(n, 4);
  std::memcpy(window + 4, p, joined);
  if (tail_[7] == '\r' && p[0] != '\n') plain = false;
  for (std::size_t j = 0; j < 4; ++j) {
    if (!IsLineBreak(window[j])) continue;
    std::size_t k = 0;
    while (k < 4 && j + 1 + k < 4 + joined && window[j + 1 + k] == word_[k])
      ++k;
    if (k == 4 || j + 1 + k == 4 + joined) may_start_with_word = true;
  }

  // The line that runs on from the last block ends at this block's first carriage return.
  if (plain) {
    const void* first = std::memchr(p, '\r', n);
    std::uint64_t end = at + (first ? static_cast<const unsigned char*>(first) - p : n);
    if (end - line_start_ > kLongestLine) plain = false;
  }

  if (n > 4) Examine(p, n, at);
  for (std::size_t i = n > 4 ? n - 4 : 0; i + 1 < n; ++i)
    if (p[i] == '\r' && p[i + 1] != '\n') plain = false;

  if (const void* last = memrchr(p, '\r', n))
    line_start_ = at + (static_cast<const unsigned char*>(last) - p) + 2;
  std::size_t keep = std::min<std::size_t>(n, 8);
  std::memmove(tail_, tail_ + keep, 8 - keep);
  std::memcpy(tail_ + 8 - keep, p + n - keep, keep);
  size += n;
}

// The body of the block, chunk by chunk: a carriage return without a line feed, a word after
// a line break, and chunks without any carriage return, inside which a line might pass 255
// characters.
void TextSurvey::Examine(const unsigned char* p, std::size_t n, std::uint64_t at) {
  const std::size_t m = n - 4;  // words are looked for where all four bytes are in the block
  for (std::size_t c = 0; c < m; c += kChunk * kChunksPerRun) {
    const std::size_t e = std::min(c + kChunk * kChunksPerRun, m);
    RunFacts facts = ExamineRun(p + c, e - c, word_);
    if (facts.bare) plain = false;
    if (facts.word) may_start_with_word = true;
    for (std::size_t k = 0; plain && facts.no_return != 0; ++k, facts.no_return >>= 1) {
      std::size_t begin = c + k * kChunk;
      if (facts.no_return & 1) CheckLineLength(p, begin, std::min(begin + kChunk, e), n, at);
    }
  }
}

// The chunk from `chunk_begin` to `chunk_end` holds no carriage return: measures the line
// that runs through it.
void TextSurvey::CheckLineLength(const unsigned char* p, std::size_t chunk_begin,
                                 std::size_t chunk_end, std::size_t n, std::uint64_t at) {
  std::uint64_t start = line_start_;
  if (const void* before = memrchr(p, '\r', chunk_begin))
    start = at + (static_cast<const unsigned char*>(before) - p) + 2;
  const void* after = std::memchr(p + chunk_end, '\r', n - chunk_end);
  std::uint64_t end = at + (after ? static_cast<const unsigned char*>(after) - p : n);
  if (end - start > kLongestLine) plain = false;
}

void TextSurvey::Finish(std::uint64_t file_size) {
  // An empty file has no lines to give back as its bytes.
  if (size == 0 || size != file_size || tail_[7] == '\r') plain = false;
  if (size > line_start_ && size - line_start_ > kLongestLine) plain = false;
  ends_with_line_end = size >= 2 && tail_[6] == '\r' && tail_[7] == '\n';
}
