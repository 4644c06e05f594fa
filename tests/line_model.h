// The line rules, one byte at a time: what reading `bytes` line by line must give. Tests and
// fuzz targets hold the fast reader to it.
#ifndef SHAR_TESTS_LINE_MODEL_H_
#define SHAR_TESTS_LINE_MODEL_H_

#include <string>
#include <vector>

// The model is the oracle, not code under test: fuzzing gains nothing from its coverage.
#if defined(__clang__)
#define SHAR_MODEL __attribute__((no_sanitize("coverage")))
#else
#define SHAR_MODEL
#endif

SHAR_MODEL inline std::vector<std::string> ModelLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0, n = bytes.size();
  auto stop = [&](std::size_t at) { return bytes[at] == '\r' || bytes[at] == '\x1A'; };
  while (pos < n && bytes[pos] != '\x1A') {
    std::size_t take = pos;
    while (take < n && take - pos < 255 && !stop(take))
      ++take;
    lines.push_back(bytes.substr(pos, take - pos));
    for (pos = take; pos < n && !stop(pos);)
      ++pos;
    if (pos < n && bytes[pos] == '\r') {
      ++pos;
      if (pos < n && bytes[pos] == '\n') ++pos;
    }
  }
  return lines;
}

// Whether `lines`, the lines of `bytes`, each followed by CR LF, are `bytes` themselves, with
// CR LF added when they do not end so.
SHAR_MODEL inline bool ModelPlain(const std::string& bytes, const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines)
    joined += line + "\r\n";
  bool ends = bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
  return joined == (ends ? bytes : bytes + "\r\n");
}

// Whether one of `lines`, or a piece of one between line feeds, starts with `prefix`.
SHAR_MODEL inline bool ModelStartsWith(const std::vector<std::string>& lines,
                                       const std::string& prefix) {
  for (const std::string& line : lines) {
    std::size_t start = 0;
    for (;;) {
      if (line.compare(start, prefix.size(), prefix) == 0) return true;
      std::size_t feed = line.find('\n', start);
      if (feed == std::string::npos) break;
      start = feed + 1;
    }
  }
  return false;
}

#endif  // SHAR_TESTS_LINE_MODEL_H_
