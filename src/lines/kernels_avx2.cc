// The kernels over AVX2: thirty-two bytes a compare. This file alone is built with the AVX2
// target flags, and runs only where the CPU has them.
#include <immintrin.h>

#include "lines/kernels.h"
#include "lines/line_rules.h"

namespace kernels_avx2 {

namespace {

struct Block {
  __m256i low, high;

  static Block Load(const char* p) {
    const __m256i* at = reinterpret_cast<const __m256i*>(p);
    return Block{_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1)};
  }

  void Store(char* out) const {
    __m256i* at = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(at, low);
    _mm256_storeu_si256(at + 1, high);
  }

  bool Holds(char a, char b) const {
    const __m256i spread_a = _mm256_set1_epi8(a), spread_b = _mm256_set1_epi8(b);
    const __m256i hits = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(low, spread_a), _mm256_cmpeq_epi8(high, spread_a)),
        _mm256_or_si256(_mm256_cmpeq_epi8(low, spread_b), _mm256_cmpeq_epi8(high, spread_b)));
    return !_mm256_testz_si256(hits, hits);
  }

  unsigned long long Eq(char c) const {
    const __m256i spread = _mm256_set1_epi8(c);
    const unsigned low_bits =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, spread)));
    const unsigned high_bits =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, spread)));
    return static_cast<unsigned long long>(high_bits) << 32 | low_bits;
  }
};

}  // namespace

#include "lines/kernels_body.inc"

}  // namespace kernels_avx2
