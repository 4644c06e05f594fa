#include "lines/kernels.h"

#include "platform/platform.h"

// The sets this build has; SHAR_KERNELS_SSE2 and SHAR_KERNELS_AVX2 say which beside the scalar.
namespace kernels_scalar {
#include "lines/kernels_set.inc"
}  // namespace kernels_scalar
#if SHAR_KERNELS_SSE2
namespace kernels_sse2 {
#include "lines/kernels_set.inc"
}  // namespace kernels_sse2
#endif
#if SHAR_KERNELS_AVX2
namespace kernels_avx2 {
#include "lines/kernels_set.inc"
}  // namespace kernels_avx2
#endif

namespace {

constexpr KernelSet kWidestFirst[] = {KernelSet::kAvx2, KernelSet::kSse2, KernelSet::kScalar};

}  // namespace

bool KernelsAvailable(KernelSet set) {
#if SHAR_KERNELS_SSE2 || SHAR_KERNELS_AVX2
  // This may run before the constructors that would set up the CPU's description.
  __builtin_cpu_init();
#endif
  switch (set) {
    case KernelSet::kScalar:
      return true;
    case KernelSet::kSse2:
#if SHAR_KERNELS_SSE2
      return __builtin_cpu_supports("sse2");
#else
      return false;
#endif
    case KernelSet::kAvx2:
#if SHAR_KERNELS_AVX2
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("popcnt");
#else
      return false;
#endif
  }
  return false;
}

namespace {

unsigned AvailableSets() {
  unsigned available = 0;
  for (KernelSet set : kWidestFirst)
    available |= KernelsAvailable(set) ? 1u << static_cast<unsigned>(set) : 0u;
  return available;
}

const KernelChoice g_start = ChooseKernels(platform::Setting("SHAR_KERNELS"), AvailableSets());
KernelSet g_active = g_start.set;

}  // namespace

KernelChoice ChooseKernels(std::string_view name, unsigned available) {
  auto runs = [&](KernelSet set) { return (available >> static_cast<unsigned>(set) & 1u) != 0; };
  for (KernelSet set : kWidestFirst)
    if (name == KernelSetName(set) && runs(set)) return KernelChoice{set, false, name};
  for (KernelSet set : kWidestFirst)
    if (runs(set)) return KernelChoice{set, !name.empty(), name};
  return KernelChoice{KernelSet::kScalar, !name.empty(), name};
}

const KernelChoice& StartKernels() { return g_start; }

KernelSet ActiveKernels() { return g_active; }

void UseKernels(KernelSet set) { g_active = set; }

const char* KernelSetName(KernelSet set) {
  switch (set) {
    case KernelSet::kScalar:
      return "scalar";
    case KernelSet::kSse2:
      return "sse2";
    case KernelSet::kAvx2:
      return "avx2";
  }
  return "scalar";
}

// Each call goes to the active set; a set this build lacks is never active.
std::size_t FindLineBreak(const char* p, std::size_t n, bool nul) {
  switch (g_active) {
#if SHAR_KERNELS_AVX2
    case KernelSet::kAvx2:
      return kernels_avx2::FindLineBreak(p, n, nul);
#endif
#if SHAR_KERNELS_SSE2
    case KernelSet::kSse2:
      return kernels_sse2::FindLineBreak(p, n, nul);
#endif
    default:
      return kernels_scalar::FindLineBreak(p, n, nul);
  }
}

std::size_t CopyAsDosLines(const char* p, std::size_t n, char* out, bool& return_before) {
  switch (g_active) {
#if SHAR_KERNELS_AVX2
    case KernelSet::kAvx2:
      return kernels_avx2::CopyAsDosLines(p, n, out, return_before);
#endif
#if SHAR_KERNELS_SSE2
    case KernelSet::kSse2:
      return kernels_sse2::CopyAsDosLines(p, n, out, return_before);
#endif
    default:
      return kernels_scalar::CopyAsDosLines(p, n, out, return_before);
  }
}

std::size_t CopyWithoutLeads(const char* p, std::size_t n, std::size_t lead, char* out,
                             std::size_t& drop) {
  switch (g_active) {
#if SHAR_KERNELS_AVX2
    case KernelSet::kAvx2:
      return kernels_avx2::CopyWithoutLeads(p, n, lead, out, drop);
#endif
#if SHAR_KERNELS_SSE2
    case KernelSet::kSse2:
      return kernels_sse2::CopyWithoutLeads(p, n, lead, out, drop);
#endif
    default:
      return kernels_scalar::CopyWithoutLeads(p, n, lead, out, drop);
  }
}

RunFound FindDosRun(const RunQuery& query) {
  switch (g_active) {
#if SHAR_KERNELS_AVX2
    case KernelSet::kAvx2:
      return kernels_avx2::FindDosRun(query);
#endif
#if SHAR_KERNELS_SSE2
    case KernelSet::kSse2:
      return kernels_sse2::FindDosRun(query);
#endif
    default:
      return kernels_scalar::FindDosRun(query);
  }
}

std::size_t NextWordStart(const char* p, std::size_t n, char first, bool break_before) {
  switch (g_active) {
#if SHAR_KERNELS_AVX2
    case KernelSet::kAvx2:
      return kernels_avx2::NextWordStart(p, n, first, break_before);
#endif
#if SHAR_KERNELS_SSE2
    case KernelSet::kSse2:
      return kernels_sse2::NextWordStart(p, n, first, break_before);
#endif
    default:
      return kernels_scalar::NextWordStart(p, n, first, break_before);
  }
}
