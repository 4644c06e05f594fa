// The line rules, one byte at a time: what reading `bytes` line by line must give. Tests and
// fuzz targets hold the fast reader and the body copy to it.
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

struct ModelLine {
  std::string text;   // at most 255 characters
  bool cut = false;   // characters were passed over after the 255th
  bool feed = false;  // ended by a line feed that no carriage return precedes
};

// The code point of the UTF-8 character of `length` bytes at `p`, or -1 when they form none:
// the lead's bit pattern and the continuation bytes, decoded, then no overlong form, no
// surrogate and nothing past U+10FFFF.
SHAR_MODEL inline long ModelCodePoint(const unsigned char* p, std::size_t length) {
  static const unsigned char kLeadBits[] = {0, 0, 0xC0, 0xE0, 0xF0};
  static const long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const unsigned char lead_mask = static_cast<unsigned char>(0xFF << (7 - length));
  if (length < 2 || length > 4 || (p[0] & lead_mask) != kLeadBits[length]) return -1;
  long point = p[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    point = point << 6 | (p[i] & 0x3F);
  }
  if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return -1;
  return point;
}

// A line ends at a carriage return (with a line feed right after it) or at a bare line feed;
// a Ctrl-Z ends the text; a line keeps its first 255 characters and the rest is passed over,
// and a cut that would split a UTF-8 character leaves the character out.
SHAR_MODEL inline std::vector<ModelLine> ModelLineFacts(const std::string& bytes) {
  std::vector<ModelLine> lines;
  std::size_t pos = 0, n = bytes.size();
  auto stop = [&](std::size_t at) {
    return bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == '\x1A';
  };
  while (pos < n && bytes[pos] != '\x1A') {
    ModelLine line;
    std::size_t take = pos;
    while (take < n && take - pos < 255 && !stop(take))
      ++take;
    line.text = bytes.substr(pos, take - pos);
    std::size_t end = take;
    while (end < n && !stop(end))
      ++end;
    line.cut = end > take;
    // A character that starts among the last three kept bytes and ends among the rest.
    for (std::size_t back = 1; line.cut && back <= 3 && back <= take - pos; ++back) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + take - back;
      if ((p[0] & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
      for (std::size_t length = back + 1; length <= 4; ++length)
        if (take - back + length <= end && ModelCodePoint(p, length) >= 0)
          line.text.resize(take - back - pos);
      break;
    }
    pos = end;
    if (pos < n && bytes[pos] == '\n') {
      ++pos;
      line.feed = true;
    } else if (pos < n && bytes[pos] == '\r') {
      ++pos;
      if (pos < n && bytes[pos] == '\n') ++pos;
    }
    lines.push_back(line);
  }
  return lines;
}

// The lines written out for a test's message: each text quoted, bytes outside ASCII and
// control bytes as \xNN, then " cut" and " LF" where they apply.
SHAR_MODEL inline std::string ShowLines(const std::vector<ModelLine>& lines) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const ModelLine& line : lines) {
    shown += '"';
    for (char c : line.text) {
      unsigned char code = static_cast<unsigned char>(c);
      if (code < 32 || code > 126 || c == '"' || c == '\\')
        shown += std::string("\\x") + kHex[code >> 4] + kHex[code & 15];
      else
        shown += c;
    }
    shown += std::string("\"") + (line.cut ? " cut" : "") + (line.feed ? " LF" : "") + "; ";
  }
  return shown;
}

SHAR_MODEL inline bool SameLines(const std::vector<ModelLine>& a, const std::vector<ModelLine>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].text != b[i].text || a[i].cut != b[i].cut || a[i].feed != b[i].feed) return false;
  return true;
}

SHAR_MODEL inline std::vector<std::string> ModelLines(const std::string& bytes) {
  std::vector<std::string> texts;
  for (const ModelLine& line : ModelLineFacts(bytes))
    texts.push_back(line.text);
  return texts;
}

#endif  // SHAR_TESTS_LINE_MODEL_H_
