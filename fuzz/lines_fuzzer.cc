// Checks the line reader against a byte-by-byte model of the line rules, the survey of a
// file's lines against the same model, and the text helpers against their own rules, on
// arbitrary bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/line_model.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"
#include "text/text_survey.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "rule broken: %s\n", what);
    std::abort();
  }
}

std::vector<std::string> ReaderLines(const std::string& bytes) {
  static const std::string path = [] {
    char name[] = "/tmp/shar-lines-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    static std::string made = name;
    std::atexit([] { unlink(made.c_str()); });
    return made;
  }();
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  Check(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "scratch file");
  close(fd);
  InputText input;
  Check(input.Open(path) == 0, "open");
  std::vector<std::string> lines;
  LineText line;
  for (;;) {
    bool at_end = true;
    Check(input.EndOfFile(at_end) == 0, "end of file");
    if (at_end) break;
    Check(input.ReadLine(line) == 0, "read");
    lines.emplace_back(line.view());
  }
  input.Close();
  return lines;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckHelpers(bytes);
  // One input in eight (by its first byte) is repeated past the reader's 64 KiB buffer, so
  // that lines and their ends fall on its edges.
  if (size > 0 && data[0] % 8 == 1) {
    std::string repeated;
    while (repeated.size() < 66000)
      repeated += bytes;
    bytes = repeated;
  }
  std::vector<std::string> lines = ReaderLines(bytes);
  for (const std::string& line : lines) {
    Check(line.size() <= 255, "a line holds at most 255 characters");
    Check(line.find_first_of("\r\x1A") == std::string::npos, "no CR or Ctrl-Z in a line");
  }
  const std::vector<std::string> model = ModelLines(bytes);
  Check(lines == model, "the reader follows the line rules");

  // The survey, fed in blocks whose sizes come from the input, as the reader gives them.
  if (!bytes.empty()) {
    TextSurvey survey("SHAR_EOF");
    std::string_view readable = std::string_view(bytes).substr(0, bytes.find('\x1A'));
    for (std::size_t at = 0, i = 0; at < readable.size(); ++i) {
      std::size_t block = 1 + static_cast<unsigned char>(bytes[i % bytes.size()]) * (i % 3 + 1);
      survey.Add(readable.substr(at, block));
      at += block;
    }
    survey.Finish(bytes.size());
    Check(survey.plain == ModelPlain(bytes, model), "the survey tells plain files");
    Check(!ModelStartsWith(model, "SHAR") || survey.may_start_with_word,
          "the survey sees every line that may start with the word");
  }
  return 0;
}
