#include "lines/kernels.h"

#include <array>

#include "platform/platform.h"

// Each set's table, and the list of sets this build was made with (lines/kernel_sets.txt):
// SHAR_KERNEL_SET(name, its table or nullptr where the build lacks it, whether the CPU runs it).
#define SHAR_KERNEL_SET(name, table, runs) \
  namespace kernels_##name {               \
    extern const KernelTable kTable;       \
  }
#include "lines/kernel_sets.inc"
#undef SHAR_KERNEL_SET

namespace {

struct SetEntry {
  const char* name;
  const KernelTable* table;  // none where this build lacks the set
};

constexpr SetEntry kSets[] = {
#define SHAR_KERNEL_SET(name, table, runs) {#name, table},
#include "lines/kernel_sets.inc"
#undef SHAR_KERNEL_SET
};
constexpr unsigned kSetCount = sizeof kSets / sizeof kSets[0];
static_assert(kSetCount <= 8 * sizeof(unsigned), "a bit of a set of sets for each");

// Whether the CPU runs each set that this build has; it may be asked before the constructors
// that would set up the CPU's description.
bool CpuRuns(unsigned set) {
  const bool runs[] = {
#define SHAR_KERNEL_SET(name, table, runs) static_cast<bool>(runs),
#include "lines/kernel_sets.inc"
#undef SHAR_KERNEL_SET
  };
  return runs[set];
}

constexpr std::array<KernelSet, kSetCount> kEverySet = [] {
  std::array<KernelSet, kSetCount> sets{};
  for (unsigned i = 0; i < kSetCount; ++i)
    sets[i] = static_cast<KernelSet>(i);
  return sets;
}();

unsigned AvailableSets() {
  unsigned available = 0;
  for (unsigned i = 0; i < kSetCount; ++i)
    available |= KernelsAvailable(static_cast<KernelSet>(i)) ? 1u << i : 0u;
  return available;
}

// The first set's table until the choice at start: ready before any constructor runs.
const KernelTable* g_active = kSets[0].table;

KernelChoice Start() {
  const KernelChoice choice = ChooseKernels(platform::Setting("SHAR_KERNELS"), AvailableSets());
  UseKernels(choice.set);
  return choice;
}

const KernelChoice g_start = Start();

}  // namespace

std::span<const KernelSet> EveryKernelSet() { return kEverySet; }

const char* KernelSetName(KernelSet set) { return kSets[static_cast<unsigned>(set)].name; }

bool KernelsAvailable(KernelSet set) {
  const unsigned i = static_cast<unsigned>(set);
  return i < kSetCount && kSets[i].table != nullptr && CpuRuns(i);
}

KernelChoice ChooseKernels(std::string_view name, unsigned available) {
  auto runs = [&](unsigned set) { return (available >> set & 1u) != 0; };
  for (unsigned set = kSetCount; set-- > 0;)
    if (name == kSets[set].name && runs(set))
      return KernelChoice{static_cast<KernelSet>(set), false, name};
  for (unsigned set = kSetCount; set-- > 0;)
    if (runs(set)) return KernelChoice{static_cast<KernelSet>(set), !name.empty(), name};
  return KernelChoice{KernelSet{}, !name.empty(), name};
}

const KernelChoice& StartKernels() { return g_start; }

// Told from the table the calls go to, so that it cannot say one set while another runs.
KernelSet ActiveKernels() {
  unsigned set = 0;
  while (set + 1 < kSetCount && kSets[set].table != g_active)
    ++set;
  return static_cast<KernelSet>(set);
}

bool UseKernels(KernelSet set) {
  if (!KernelsAvailable(set)) return false;
  g_active = kSets[static_cast<unsigned>(set)].table;
  return true;
}

std::size_t FindLineBreak(const char* p, std::size_t n, bool nul) {
  return g_active->find_line_break(p, n, nul);
}

std::size_t CopyAsDosLines(const char* p, std::size_t n, char* out, bool& return_before) {
  return g_active->copy_as_dos_lines(p, n, out, return_before);
}

std::size_t CopyWithoutLeads(const char* p, std::size_t n, std::size_t lead, char* out,
                             std::size_t& drop) {
  return g_active->copy_without_leads(p, n, lead, out, drop);
}

RunFound FindDosRun(const RunQuery& query) { return g_active->find_dos_run(query); }

std::size_t NextWordStart(const char* p, std::size_t n, char first, bool break_before) {
  return g_active->next_word_start(p, n, first, break_before);
}
