// Checks the line splitter, in every way of cutting its text into blocks and with every kind
// of run, the line reader, the body copy of create mode and its first reading (in blocks, and
// in ranges over threads) against a byte-by-byte model of the line rules, with every kernel
// set this machine has, and the text helpers against their own rules, on arbitrary bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lines/kernels.h"
#include "streams/input_stream.h"
#include "streams/output_stream.h"
#include "tests/line_model.h"
#include "tests/split_lines.h"
#include "text/text_helpers.h"
#include "writer/first_reading.h"
#include "writer/member_body.h"
#include "writer/word_search.h"
#include "writer/words.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "rule broken: %s\n", what);
    std::abort();
  }
}

// A scratch file of the fuzzer's own, removed at its end.
std::string ScratchFile(const char* pattern) {
  static std::vector<std::string> made;
  if (made.empty())
    std::atexit([] {
      for (const std::string& name : made)
        unlink(name.c_str());
    });
  std::string name = pattern;
  int fd = mkstemp(name.data());
  Check(fd >= 0, "scratch file");
  close(fd);
  made.push_back(name);
  return name;
}

const std::string& InputPath() {
  static const std::string path = ScratchFile("/tmp/shar-lines-XXXXXX");
  return path;
}
const std::string& BodyPath() {
  static const std::string path = ScratchFile("/tmp/shar-body-XXXXXX");
  return path;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  char buffer[65536];
  for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, n);
  close(fd);
  return bytes;
}

void WriteScratch(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  Check(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "scratch file");
  close(fd);
}

std::vector<ModelLine> ReaderLines(const std::string& bytes) {
  WriteScratch(InputPath(), bytes);
  InputStream input;
  Check(input.Open(InputPath()) == 0, "open");
  std::vector<ModelLine> lines;
  LineText line;
  LineFacts facts;
  for (;;) {
    bool at_end = true;
    Check(input.EndOfFile(at_end) == 0, "end of file");
    if (at_end) break;
    Check(input.ReadLine(line, facts) == 0, "read");
    lines.push_back({std::string(line.view()), facts.cut, facts.ending == LineEnding::kFeed});
  }
  input.Close();
  return lines;
}

// The size of block `i` when a text is cut into blocks by the bytes of `sizes`.
std::size_t BlockSize(std::string_view sizes, std::size_t i) {
  return 1 + static_cast<unsigned char>(sizes[i % sizes.size()]) * (i % 3 + 1);
}

// What a body copy made.
struct Copied {
  std::string body;
  bool whole = true;  // the copy went through
  std::int64_t lines = 0;
  std::int64_t first_cut = 0;
  bool nul_left_out = false;
};

// Copies `text` as create mode does, in blocks whose sizes come from `sizes`, stopping at the
// word `stop`; where the first size is odd, its runs are written from where they stand, by a
// writer thread.
Copied BodyOf(std::string_view text, std::string_view sizes, std::int64_t stop) {
  const bool threaded = static_cast<unsigned char>(sizes[0]) % 2 != 0;
  BlockWriter writer;
  if (threaded) writer.Start(2);
  OutputStream out;
  if (threaded) out.UseWriter(&writer);
  out.Attach(platform::File{open(BodyPath().c_str(), O_WRONLY | O_TRUNC)});
  BodyCopy copy(&out, stop, threaded ? text : std::string_view());
  Copied copied;
  for (std::size_t at = 0, i = 0; copied.whole && at < text.size(); ++i) {
    std::size_t block = BlockSize(sizes, i);
    copied.whole = copy.Add(text.substr(at, block));
    at += block;
  }
  if (copied.whole) copied.whole = copy.Finish();
  Check(out.Flush(Site::kBodyLine) == 0 && out.Close() == 0, "body file");
  copied.body = ReadAll(BodyPath());
  copied.lines = copy.lines;
  copied.first_cut = copy.first_cut;
  copied.nul_left_out = copy.nul_left_out();
  return copied;
}

// The words a scanner finds in `bytes` fed in blocks whose sizes come from `sizes`.
std::vector<bool> ScannedWords(std::string_view bytes, std::string_view sizes) {
  WordScanner scanner(true);
  for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
    std::size_t block = BlockSize(sizes, i);
    if (!scanner.Add(bytes.substr(at, block))) break;
    at += block;
  }
  scanner.Finish();
  TakenWords found;
  for (std::int64_t number : scanner.found)
    found.Note(number);
  return found.taken;
}

int NaiveFind(std::string_view pattern, std::string_view text) {
  if (pattern.empty() || text.empty() || pattern.size() > text.size()) return 0;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void CheckHelpers(std::string_view data) {
  if (data.size() < 3) return;
  std::size_t pattern_size = static_cast<unsigned char>(data[0]) % 21;
  int start = static_cast<unsigned char>(data[1]);
  char stop = data[2];
  data.remove_prefix(3);
  std::string_view pattern = data.substr(0, pattern_size);
  LineText text(data.substr(std::min(pattern_size, data.size())));
  std::string_view t = text.view();

  Check(FindText(pattern, t) == NaiveFind(pattern, t), "FindText is the leftmost match");
  if (!pattern.empty())
    Check(FindChar(pattern[0], t) == NaiveFind(pattern.substr(0, 1), t), "FindChar");

  BoundedText<20> word = NextToken(t, start, stop);
  std::string_view rest = start > 1 && static_cast<std::size_t>(start - 1) < t.size()
                              ? t.substr(start - 1)
                              : (start <= 1 ? t : std::string_view());
  while (!rest.empty() && static_cast<unsigned char>(rest[0]) <= 32)
    rest.remove_prefix(1);
  rest = rest.substr(0, rest.find(stop));
  Check(word.view() == rest.substr(0, 20), "NextToken");

  LineText upper = UpperText(text);
  for (std::size_t i = 0; i < t.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    Check(static_cast<unsigned char>(upper[i]) == (c >= 97 ? c - 32 : c), "UpperText");
  }

  Check(Bracketed(t).view() == ("[" + std::string(t) + "]").substr(0, 255), "Bracketed");

  BoundedText<79> path(t);
  PathParts parts = SplitPath(path.view());
  std::string_view p = path.view();
  std::size_t last = p.find_last_of("\\/:");
  std::string_view directory = last == std::string_view::npos ? "" : p.substr(0, last + 1);
  std::string_view after = last == std::string_view::npos ? p : p.substr(last + 1);
  std::size_t period = after.find('.');
  Check(parts.directory.view() == directory.substr(0, 67), "SplitPath directory");
  Check(parts.name.view() == after.substr(0, period).substr(0, 8), "SplitPath name");
  Check(parts.extension.view() ==
            (period == std::string_view::npos ? "" : after.substr(period).substr(0, 4)),
        "SplitPath extension");
}

// The body copy, fed in blocks whose sizes come from the input, as the reader gives them:
// the lines of the text without its NUL bytes, each as a DOS line, the first cut line told,
// and a copy that stops at a word ends right before the first line that is that word. The
// first reading finds every word those lines are: the scanner fed the same blocks, and the
// whole reading of the file in ranges whose size the input chooses, over one or two threads.
void CheckBody(std::string_view bytes, std::string_view text, const std::string& without_nuls) {
  const std::vector<ModelLine> body_model = ModelLineFacts(without_nuls);
  std::string expected;
  std::int64_t first_cut = 0;
  std::int64_t stop = -1;
  std::string before_stop;
  TakenWords words;
  for (std::size_t i = 0; i < body_model.size(); ++i) {
    if (body_model[i].cut && first_cut == 0) first_cut = static_cast<std::int64_t>(i) + 1;
    std::int64_t number = WordNumber(body_model[i].text);
    if (number >= 0) words.Note(number);
    if (number >= 0 && stop < 0) {
      stop = number;
      before_stop = expected;
    }
    expected += body_model[i].text + "\r\n";
  }
  const Copied all = BodyOf(bytes, bytes, -1);
  Check(all.body == expected && all.whole, "the body is the lines");
  Check(all.first_cut == first_cut, "the first cut line");
  Check(all.lines == static_cast<std::int64_t>(body_model.size()), "the line count");
  Check(all.nul_left_out == (without_nuls.size() != text.size()), "NUL bytes are told");
  Check(ScannedWords(bytes, bytes) == words.taken, "every word is found");
  WriteScratch(InputPath(), bytes);
  FileList files;
  const std::size_t slash = InputPath().rfind('/');
  files.directories.push_back(ListedDirectory{{}, InputPath().substr(0, slash), {}});
  AddEntry(files, 0, InputPath().substr(slash + 1), bytes.size());
  // Ranges of a few bytes, but never more than 64 of them.
  std::uint64_t range = 1 + static_cast<unsigned char>(bytes[0]) % 97u;
  range = std::max<std::uint64_t>(range, bytes.size() / 64 + 1);
  const ReadingShape shape{range, 1 + static_cast<unsigned char>(bytes[0]) % 2u};
  Check(ChooseDelimiter(files, nullptr, shape) == words.SmallestFree(),
        "the reading in ranges finds every word");
  if (stop >= 0) {
    const Copied stopped = BodyOf(bytes, bytes, stop);
    Check(stopped.body == before_stop && !stopped.whole, "the copy stops before the word");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckHelpers(bytes);
  // For the reader, one input in eight (by its first byte) is repeated past its buffer, so
  // that lines and their ends fall on the buffer's edges.
  std::string read = bytes;
  if (size > 0 && data[0] % 8 == 1) {
    while (read.size() < kStreamBuffer + 2000)
      read += bytes;
  }
  const std::vector<ModelLine> model = ModelLineFacts(read);
  const std::vector<ModelLine> lines = ReaderLines(read);
  Check(lines.size() == model.size(), "the reader finds the lines the rules find");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Check(lines[i].text.size() <= 255, "a line holds at most 255 characters");
    Check(lines[i].text.find_first_of("\r\n\x1A") == std::string::npos, "no line end in a line");
    Check(lines[i].text == model[i].text, "the reader follows the line rules");
    Check(lines[i].cut == model[i].cut && lines[i].feed == model[i].feed, "how a line ended");
  }

  // The splitter, fed in blocks whose sizes come from the input, with the kind of run, NUL
  // bytes kept or left out, and the word and the lead that the input chooses; it and the body
  // copy with every kernel set.
  std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1A'));
  std::string without_nuls(text);
  std::erase(without_nuls, '\0');
  const KernelSet chosen = ActiveKernels();
  for (KernelSet set : EveryKernelSet()) {
    if (!UseKernels(set)) continue;
    if (size > 1) {
      const RunLines kinds[] = {RunLines::kNone, RunLines::kDos, RunLines::kDosOrFeed};
      const RunLines runs = kinds[data[1] % 3];
      const bool leave_out_nuls = data[1] & 4;
      // A word and a lead of a few of the input's bytes, as a line holds no line end.
      std::string word = size > 2 ? bytes.substr(2, 1 + data[1] / 8 % 4) : std::string("S");
      if (word.find_first_of("\r\n") != std::string::npos) word = "SHAR";
      std::string lead = size > 3 ? bytes.substr(3, data[1] / 32 % 6) : std::string();
      if (lead.find_first_of("\r\n") != std::string::npos) lead.clear();
      SplitResult split = SplitLines(
          bytes, [&](std::size_t i) { return BlockSize(bytes, i); },
          leave_out_nuls ? NulBytes::kLeftOut : NulBytes::kKept, runs, word, lead);
      if (!split.broken.empty()) Check(false, split.broken.c_str());
      Check(
          SameLines(split.lines, ModelLineFacts(leave_out_nuls ? without_nuls : std::string(text))),
          "the splitter follows the line rules");
      Check(split.nul_left_out == (leave_out_nuls && without_nuls.size() != text.size()),
            "NUL bytes left out");
      Check(split.ctrl_z == (text.size() < bytes.size()) &&
                split.after_ctrl_z == (text.size() + 1 < bytes.size()),
            "a Ctrl-Z ends the text, and what follows it is told");
    }
    if (!bytes.empty()) CheckBody(bytes, text, without_nuls);
  }
  UseKernels(chosen);
  return 0;
}
