#include "text/kernels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../tests/kernel_sets.h"

namespace {

class Kernels : public KernelSets {};
INSTANTIATE_TEST_SUITE_P(Every, Kernels, EveryKernelSet(), KernelSetLabel);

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

TEST(Kernels, TheWidestSetIsChosen) {
  // What the CPU runs, the widest first; the scalar set runs anywhere.
  EXPECT_TRUE(KernelsAvailable(KernelSet::kScalar));
  const KernelSet widest = KernelsAvailable(KernelSet::kAvx2)   ? KernelSet::kAvx2
                           : KernelsAvailable(KernelSet::kSse2) ? KernelSet::kSse2
                                                                : KernelSet::kScalar;
  if (std::getenv("SHAR_KERNELS") == nullptr) {
    EXPECT_EQ(ActiveKernels(), widest);
  }
  EXPECT_STREQ(KernelSetName(KernelSet::kSse2), "sse2");
}

}  // namespace
