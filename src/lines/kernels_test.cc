#include "lines/kernels.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kernel_sets.h"

namespace {

class Kernels : public KernelSets {};
INSTANTIATE_TEST_SUITE_P(Every, Kernels, EverySet(), KernelSetLabel);

TEST_P(Kernels, FindLineBreakFindsTheFirstBreakOrNul) {
  // At every place of three 64-byte blocks and their tail, with a later break beside it.
  for (std::size_t at = 0; at < 200; ++at) {
    for (char c : {'\r', '\n', '\0'}) {
      std::string bytes(200, 'x');
      bytes[at] = c;
      if (at + 3 < bytes.size()) bytes[at + 3] = '\r';
      const bool nul = c == '\0';
      const std::size_t found = nul ? (at + 3 < bytes.size() ? at + 3 : 200) : at;
      EXPECT_EQ(FindLineBreak(bytes.data(), bytes.size()), found) << at;
      EXPECT_EQ(FindLineBreak(bytes.data(), bytes.size(), true), at) << at;
      EXPECT_EQ(FindLineBreak(bytes.data(), at), at) << at;
    }
  }
}

// The DOS lines of `bytes`: a carriage return put before each line feed that none precedes,
// `return_before` telling whether one precedes the first byte.
std::string ModelDosLines(const std::string& bytes, bool return_before) {
  std::string lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool after_return = i == 0 ? return_before : bytes[i - 1] == '\r';
    if (bytes[i] == '\n' && !after_return) lines += '\r';
    lines += bytes[i];
  }
  return lines;
}

TEST_P(Kernels, FindDosRunTakesEveryWholeLineUpToTheEnd) {
  // Lines of many lengths, the text cut at every place of its last blocks: the run holds every
  // line whose end is at hand, a carriage return without its line feed left out; with bare
  // line feeds allowed, those too.
  for (bool feeds : {false, true}) {
    std::string whole;
    for (int i = 0; whole.size() < 4 * 64; ++i)
      whole += std::string(i % 7, 'x') + (feeds && i % 3 == 1 ? "\n" : "\r\n");
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      const std::string text = whole.substr(0, n);
      RunFound expected;
      for (std::size_t at = 0; at < n; ++at) {
        const bool dos = text[at] == '\r' && at + 1 < n;
        if (dos || (text[at] == '\n' && feeds && (at == 0 || text[at - 1] != '\r'))) {
          expected.end = at + 1 + dos;
          ++expected.lines;
          expected.bare_feeds = expected.bare_feeds || !dos;
          at += dos;
        }
      }
      const RunFound run = FindDosRun(RunQuery{text.data(), n, feeds, nullptr, 0, nullptr, 0});
      EXPECT_EQ(run.end, expected.end) << n << (feeds ? " with feeds" : "");
      EXPECT_EQ(run.lines, expected.lines) << n << (feeds ? " with feeds" : "");
      EXPECT_EQ(run.bare_feeds, expected.bare_feeds) << n << (feeds ? " with feeds" : "");
    }
  }
}

TEST_P(Kernels, CopyAsDosLinesCarriesTheReturnAndKeepsToItsRoom) {
  // Texts cut in two at every place, so that a carriage return ends the first piece and its
  // line feed starts the second; each piece written into no more than twice its size, the
  // most that line feeds alone can make of it.
  const std::string patterns[] = {"\n", "\r", "\r\n", "ab\n\r\n\r", "\r\rx\n\n"};
  constexpr char kUntouched = 0x5A;
  for (const std::string& pattern : patterns) {
    for (std::size_t n = 0; n <= 300; n += n < 140 ? 1 : 37) {
      std::string bytes;
      while (bytes.size() < n)
        bytes += pattern;
      bytes.resize(n);
      const std::string expected = ModelDosLines(bytes, false);
      for (std::size_t cut = 0; cut <= n; ++cut) {
        std::string out(2 * n + 64, kUntouched);
        bool return_before = false;
        std::size_t written = CopyAsDosLines(bytes.data(), cut, out.data(), return_before);
        EXPECT_EQ(return_before, cut > 0 && bytes[cut - 1] == '\r') << n << " cut at " << cut;
        written += CopyAsDosLines(bytes.data() + cut, n - cut, out.data() + written, return_before);
        ASSERT_EQ(out.substr(0, written), expected)
            << testing::PrintToString(pattern) << ", " << n << " bytes cut at " << cut;
        EXPECT_EQ(return_before, n > 0 && bytes[n - 1] == '\r');
        ASSERT_EQ(out.substr(2 * n), std::string(64, kUntouched))
            << testing::PrintToString(pattern) << ", " << n << " bytes cut at " << cut;
      }
    }
  }
}

// The set of that name in the list.
KernelSet Named(std::string_view name) {
  for (KernelSet set : EveryKernelSet())
    if (KernelSetName(set) == name) return set;
  ADD_FAILURE() << "no kernel set named " << name;
  return KernelSet{};
}

TEST(Kernels, ANameChoosesASetThatRunsOrIsRefused) {
  // A set is named exactly, in lower case, and runs only where it is available; anything else
  // but an empty name is refused for the widest that runs.
  const KernelSet scalar = Named("scalar"), sse2 = Named("sse2"), avx2 = Named("avx2");
  auto bit = [](KernelSet set) { return 1u << static_cast<unsigned>(set); };
  const unsigned kScalar = bit(scalar), kSse2 = bit(sse2), kAvx2 = bit(avx2);
  const struct {
    std::string_view name;
    unsigned available;
    KernelSet set;
    bool refused;
  } cases[] = {
      {"", kScalar | kSse2 | kAvx2, avx2, false},
      {"", kScalar | kSse2, sse2, false},
      {"", kScalar, scalar, false},
      {"scalar", kScalar | kSse2 | kAvx2, scalar, false},
      {"sse2", kScalar | kSse2 | kAvx2, sse2, false},
      {"avx2", kScalar | kSse2 | kAvx2, avx2, false},
      {"avx2", kScalar | kSse2, sse2, true},
      {"sse2", kScalar, scalar, true},
      {"AVX2", kScalar | kSse2 | kAvx2, avx2, true},
      {"avx512", kScalar | kSse2 | kAvx2, avx2, true},
      {"bogus", kScalar | kSse2, sse2, true},
      {" scalar", kScalar | kSse2 | kAvx2, avx2, true},
      {"scalar ", kScalar, scalar, true},
  };
  for (const auto& c : cases) {
    const KernelChoice choice = ChooseKernels(c.name, c.available);
    EXPECT_EQ(choice.set, c.set) << c.name << " among " << c.available;
    EXPECT_EQ(choice.refused, c.refused) << c.name << " among " << c.available;
  }
}

TEST(Kernels, OnlyASetThatRunsHereIsUsed) {
  // The first set runs on any machine; a set past the list, or one this build or CPU lacks,
  // leaves the set in use as it was.
  const KernelSet before = ActiveKernels();
  ASSERT_TRUE(KernelsAvailable(EveryKernelSet().front()));
  const KernelSet past = static_cast<KernelSet>(EveryKernelSet().size());
  EXPECT_FALSE(KernelsAvailable(past));
  EXPECT_FALSE(UseKernels(past));
  EXPECT_EQ(ActiveKernels(), before);
  for (KernelSet set : EveryKernelSet()) {
    EXPECT_EQ(UseKernels(set), KernelsAvailable(set)) << KernelSetName(set);
    if (KernelsAvailable(set)) {
      EXPECT_EQ(ActiveKernels(), set);
    }
  }
  EXPECT_TRUE(UseKernels(before));
}

}  // namespace
