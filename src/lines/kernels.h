// The byte loops that every line passes through, in sets built for the machine's vector
// instructions (lines/kernel_sets.txt lists them). Each set gives the same answers byte for
// byte; one is chosen once, at start, from the CPU (or from SHAR_KERNELS), and every call
// goes to its table.
#ifndef SHAR_LINES_KERNELS_H_
#define SHAR_LINES_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "text/lengths.h"

// The index of the first carriage return, line feed or Ctrl-Z among the `n` bytes at `p`, or
// of the first NUL if `nul` comes before it; `n` when there is none.
std::size_t FindLineBreak(const char* p, std::size_t n, bool nul = false);

// Copies the `n` bytes at `p` to `out`, which has room for 2 * `n`, with a carriage return
// put before each line feed that no carriage return precedes; `return_before` tells whether
// the byte before `p` is a carriage return, and then whether the last byte copied is one.
// Answers how many bytes it wrote.
std::size_t CopyAsDosLines(const char* p, std::size_t n, char* out, bool& return_before);

// Copies the `n` bytes at `p`, whole lines that each start with a lead of `lead` bytes, to
// `out` without the leads; `drop` tells how many bytes of a lead begin `p`, and then how many
// begin the bytes after them. Answers how many bytes it wrote, at most `n`.
std::size_t CopyWithoutLeads(const char* p, std::size_t n, std::size_t lead, char* out,
                             std::size_t& drop);

// A run of whole lines to measure at `p`, a line start: each at most 255 characters, ended by
// a carriage return and a line feed (or by a bare line feed, with `feeds`), starting with the
// `lead_size` bytes at `lead`, not equal to the `word_size` bytes at `word`, and holding no
// Ctrl-Z, nor a NUL byte if `nul`.
struct RunQuery {
  const char* p;
  std::size_t n;
  bool feeds;
  const char* word;
  std::size_t word_size;
  const char* lead;
  std::size_t lead_size;
  bool nul = false;
};
// How far the run goes: the end of its last line, how many lines, and whether a line of it
// ends with a bare line feed. A line whose end, lead or comparison with the word lies past
// the bytes is not taken.
struct RunFound {
  std::size_t end = 0;
  std::int64_t lines = 0;
  bool bare_feeds = false;
};
RunFound FindDosRun(const RunQuery& query);

// The index of the first of the `n` bytes at `p` that is a NUL, a Ctrl-Z, or a `first` that
// starts a line: right after a carriage return or a line feed, or first when `break_before`;
// `n` when there is none.
std::size_t NextWordStart(const char* p, std::size_t n, char first, bool break_before);

// The kernels of one set, each the call above of that name. Each set defines one, kTable in
// its own namespace, and it is the only table of functions in the program.
struct KernelTable {
  decltype(&FindLineBreak) find_line_break;
  decltype(&CopyAsDosLines) copy_as_dos_lines;
  decltype(&CopyWithoutLeads) copy_without_leads;
  decltype(&FindDosRun) find_dos_run;
  decltype(&NextWordStart) next_word_start;
};

// A kernel set, by its place in the list of sets, narrowest first.
enum class KernelSet : unsigned char {};
// Every set of the list, narrowest first, whether this build has it or not.
std::span<const KernelSet> EveryKernelSet();
// The set's name in the list: "scalar", "sse2", ...
const char* KernelSetName(KernelSet set);
// Whether this build has the set and this CPU can run it.
bool KernelsAvailable(KernelSet set);

// The set a name chooses among those available, bit 1 << set for each.
struct KernelChoice {
  KernelSet set;
  bool refused;           // the name is not empty and names no available set
  std::string_view name;  // the name
};
// The set that `name` names exactly where it is available; else, and refusing any name but
// an empty one, the widest available.
KernelChoice ChooseKernels(std::string_view name, unsigned available);
// The choice made at start from SHAR_KERNELS, which the set in use was at first.
const KernelChoice& StartKernels();
// The set in use.
KernelSet ActiveKernels();
// From now on the calls go to `set` where it is available, and the answer is true; else
// nothing changes and the answer is false (for tests and measurements).
bool UseKernels(KernelSet set);

#endif  // SHAR_LINES_KERNELS_H_
