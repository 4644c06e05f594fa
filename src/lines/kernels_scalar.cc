// The kernels without vector instructions, for any machine: eight bytes a compare, each
// 64-bit word looked at as eight bytes at once.
#include "lines/kernels.h"
#include "lines/line_rules.h"

namespace kernels_scalar {

namespace {

// 64 bytes, as eight words whose byte k is the text's byte 8 * word + k on any machine.
struct Block {
  unsigned long long words[8];

  static Block Load(const char* p) {
    Block block;
    for (int w = 0; w < 8; ++w) {
      unsigned long long word = 0;
      for (int k = 7; k >= 0; --k)
        word = word << 8 | static_cast<unsigned char>(p[8 * w + k]);
      block.words[w] = word;
    }
    return block;
  }

  void Store(char* out) const {
    for (int w = 0; w < 8; ++w)
      for (int k = 0; k < 8; ++k)
        out[8 * w + k] = static_cast<char>(words[w] >> (8 * k));
  }

  bool Holds(char a, char b) const {
    constexpr unsigned long long kOnes = 0x0101010101010101ull, kTops = kOnes << 7;
    const unsigned long long spread_a = kOnes * static_cast<unsigned char>(a);
    const unsigned long long spread_b = kOnes * static_cast<unsigned char>(b);
    unsigned long long zero = 0;
    for (int w = 0; w < 8; ++w) {
      const unsigned long long x = words[w] ^ spread_a, y = words[w] ^ spread_b;
      // A top bit set where a byte of x or y is 0: exact for "any such byte", though not for
      // which one.
      zero |= ((x - kOnes) & ~x) | ((y - kOnes) & ~y);
    }
    return (zero & kTops) != 0;
  }

  unsigned long long Eq(char c) const {
    constexpr unsigned long long kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const unsigned long long spread = 0x0101010101010101ull * static_cast<unsigned char>(c);
    unsigned long long bits = 0;
    for (int w = 0; w < 8; ++w) {
      const unsigned long long x = words[w] ^ spread;
      // The top bit of each byte of x that is 0, and no other bit.
      const unsigned long long zero = ~(((x & kLow7) + kLow7) | x | kLow7);
      // Those top bits, gathered into the eight bits of the word.
      bits |= ((zero >> 7) * 0x0102040810204080ull >> 56) << (8 * w);
    }
    return bits;
  }
};

}  // namespace

#include "lines/kernels_body.inc"

}  // namespace kernels_scalar
