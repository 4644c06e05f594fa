// Runs a test once with each kernel set: a set that this build or CPU lacks is skipped, and
// the set in use before comes back after. A file derives its own suite and instantiates it:
//   class SplitterKernels : public KernelSets {};
//   INSTANTIATE_TEST_SUITE_P(Every, SplitterKernels, EverySet(), KernelSetLabel);
#ifndef SHAR_TESTS_KERNEL_SETS_H_
#define SHAR_TESTS_KERNEL_SETS_H_

#include <gtest/gtest.h>

#include <string>

#include "lines/kernels.h"

class KernelSets : public testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override {
    if (!UseKernels(GetParam()))
      GTEST_SKIP() << "the " << KernelSetName(GetParam()) << " kernels are not available here";
  }
  void TearDown() override { UseKernels(before_); }

 private:
  KernelSet before_ = ActiveKernels();
};

inline std::string KernelSetLabel(const testing::TestParamInfo<KernelSet>& info) {
  return KernelSetName(info.param);
}

// Every set of the list, whether this build has it or not.
inline auto EverySet() { return testing::ValuesIn(EveryKernelSet()); }

#endif  // SHAR_TESTS_KERNEL_SETS_H_
