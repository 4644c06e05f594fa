// How fast each kernel set takes the text of bench/run: lines of 0 to 120 printable
// characters, about one in a hundred starting as the word does. Build with the Release
// configuration (Google Benchmark needed) and run build/kernels_perftest. The text is 4 MiB,
// more than the branch predictor learns over the repeats: a text that fits in the cache
// whole once measured twice the speed that the program sees.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "lines/kernels.h"
#include "lines/line_splitter.h"

namespace {

std::string Text(const char* end) {
  std::mt19937 random(1);
  std::string text;
  while (text.size() < (4 << 20)) {
    const int length = static_cast<int>(random() % 121);
    for (int i = 0; i < length; ++i)
      text += static_cast<char>(32 + random() % 95);
    text += end;
  }
  return text;
}

const std::string& DosText() {
  static const std::string text = Text("\r\n");
  return text;
}

const std::string& FeedText() {
  static const std::string text = Text("\n");
  return text;
}

bool Use(benchmark::State& state) {
  const KernelSet set = static_cast<KernelSet>(state.range(0));
  if (!UseKernels(set)) {
    state.SkipWithError("not available here");
    return false;
  }
  state.SetLabel(KernelSetName(set));
  return true;
}

// The body copy's splitter over DOS lines, in 512 KiB blocks: runs of whole lines.
void Runs(benchmark::State& state, const std::string& text) {
  if (!Use(state)) return;
  for (auto _ : state) {
    LineSplitter lines(NulBytes::kLeftOut);
    long count = 0;
    for (std::size_t at = 0; at < text.size(); at += 512 * 1024) {
      lines.Feed(std::string_view(text).substr(at, 512 * 1024));
      for (LinePiece piece;
           (piece = lines.Next(RunLines::kDosOrFeed, "SHAR_EOF")).kind != LinePiece::kNone;)
        count += piece.lines;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void DosRuns(benchmark::State& state) { Runs(state, DosText()); }
void FeedRuns(benchmark::State& state) { Runs(state, FeedText()); }

void DosLines(benchmark::State& state) {
  if (!Use(state)) return;
  const std::string& text = FeedText();
  std::vector<char> out(2 * 64 * 1024 + 64);
  for (auto _ : state) {
    bool return_before = false;
    for (std::size_t at = 0; at + 64 * 1024 <= text.size(); at += 64 * 1024)
      benchmark::DoNotOptimize(
          CopyAsDosLines(text.data() + at, 64 * 1024, out.data(), return_before));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void WordStarts(benchmark::State& state) {
  if (!Use(state)) return;
  const std::string& text = DosText();
  for (auto _ : state) {
    long starts = 0;
    for (std::size_t at = 0; at < text.size(); ++starts) {
      at += NextWordStart(text.data() + at, text.size() - at, 'S', at == 0 || text[at - 1] == '\n');
      at += at < text.size();
    }
    benchmark::DoNotOptimize(starts);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void EverySet(benchmark::internal::Benchmark* b) {
  for (KernelSet set : EveryKernelSet())
    b->Arg(static_cast<int>(set));
}

BENCHMARK(DosRuns)->Apply(EverySet);
BENCHMARK(FeedRuns)->Apply(EverySet);
BENCHMARK(DosLines)->Apply(EverySet);
BENCHMARK(WordStarts)->Apply(EverySet);

}  // namespace

BENCHMARK_MAIN();
