/*
 * Builds each message in a fixed buffer and hands it to the standard error handle in one call.
 * Text goes through Write to Show, which cuts it to 255 bytes and splits it into bytes that may
 * come from outside and the program's own line end. On a terminal the first part is rewritten by
 * ShowControls; elsewhere both are copied as they are.
 */
#include "text/messages.h"

#include <algorithm>

#include "platform/platform.h"
#include "text/text_helpers.h"

namespace {

// Whether the standard error handle is a terminal, asked once.
bool OnTerminal() {
  static const bool terminal = platform::IsTerminal(platform::StandardError());
  return terminal;
}

// `text` as it is written: its first `outside` bytes may come from outside the program, and
// the rest is the line end the program gave it.
void Show(std::string_view text, std::size_t outside, ShownMessage& shown) {
  text = text.substr(0, kLongestLine);
  // Join may have cut the line below the body's length: a 300-byte body leaves 255 bytes here, and
  // substr would throw for a start past the end.
  outside = OnTerminal() ? std::min(outside, text.size()) : 0;
  shown.size = ShowControls(text.substr(0, outside), shown.bytes);
  const std::string_view own = text.substr(outside);
  std::copy(own.begin(), own.end(), shown.bytes + shown.size);
  shown.size += own.size();
}

void Write(std::string_view text, std::size_t outside) {
  if (text.empty()) return;
  ShownMessage shown;
  Show(text, outside, shown);
  platform::WriteStandardError(shown.view());
}

}  // namespace

void WriteMessage(std::string_view text) { Write(text, text.size()); }

void WriteMessageLine(std::string_view body) {
  const LineText line = Join({body, kLineEnd});
  Write(line.view(), body.size());
}

void ShowMessageLine(std::string_view body, ShownMessage& shown) {
  const LineText line = Join({body, kLineEnd});
  Show(line.view(), body.size(), shown);
}

std::size_t ShowControls(std::string_view text, char* out) {
  constexpr unsigned char kDelete = 127, kSeen = 64;
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A last byte gets 0 as its neighbour, so a C2 that ends the text stays as it is.
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      for (char shown : std::string_view("M-BM-^"))
        out[n++] = shown;
      // C2 9B gives 1B, and XOR 64 makes that 5B, "[". The pair grows from two bytes to seven,
      // within the four per byte that callers provide.
      out[n++] = static_cast<char>((next - 0x80) ^ kSeen);
      ++i;
    } else if ((c < 32 && c != '\t') || c == kDelete) {
      out[n++] = '^';
      out[n++] = static_cast<char>(c ^ kSeen);
    } else {
      out[n++] = static_cast<char>(c);
    }
  }
  return n;
}

void Warn(std::string_view what, std::string_view name, std::int64_t line) {
  LineText message = Join({kWarning, what, Bracketed(name).view()});
  if (line != 0) message.append(Join({" Line: ", NumberText(line).view()}).view());
  WriteMessageLine(message.view());
}

LineText LineCutWarning() {
  return Join({"Line cut to ", NumberText(kLongestLine).view(), " characters: "});
}
