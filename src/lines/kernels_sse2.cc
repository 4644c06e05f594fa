// The kernels over SSE2, which every x86-64 machine has: sixteen bytes a compare.
#include <emmintrin.h>

#include "lines/kernels.h"
#include "lines/line_rules.h"

namespace kernels_sse2 {

namespace {

// Sixty-four bytes of text in order: parts[k] holds bytes 16 * k to 16 * k + 15, the order Eq
// relies on to number its bits.
struct Block {
  __m128i parts[4];

  static Block Load(const char* p) {
    const __m128i* at = reinterpret_cast<const __m128i*>(p);
    // Unaligned loads, so p may be any address with 64 readable bytes.
    return Block{{_mm_loadu_si128(at), _mm_loadu_si128(at + 1), _mm_loadu_si128(at + 2),
                  _mm_loadu_si128(at + 3)}};
  }

  void Store(char* out) const {
    __m128i* at = reinterpret_cast<__m128i*>(out);
    for (int k = 0; k < 4; ++k)
      _mm_storeu_si128(at + k, parts[k]);
  }

  bool Holds(char a, char b) const {
    const __m128i spread_a = _mm_set1_epi8(a), spread_b = _mm_set1_epi8(b);
    __m128i hits = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k)
      hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(parts[k], spread_a),
                                             _mm_cmpeq_epi8(parts[k], spread_b)));
    // The hits of all four parts are merged first, so one mask answers whether either byte occurs,
    // but not where.
    return _mm_movemask_epi8(hits) != 0;
  }

  unsigned long long Eq(char c) const {
    const __m128i spread = _mm_set1_epi8(c);
    unsigned long long bits = 0;
    for (int k = 0; k < 4; ++k) {
      const unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(parts[k], spread)));
      // Widened before the shift, since 32 and 48 exceed a 32-bit mask; a match at byte 35 is bit
      // 3 of part 2, giving bit 35.
      bits |= static_cast<unsigned long long>(mask) << (16 * k);
    }
    return bits;
  }
};

}  // namespace

#include "lines/kernels_body.inc"

}  // namespace kernels_sse2
