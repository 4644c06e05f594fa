/*
 * Checks ShowControls against a table of inputs and the exact bytes expected, with no terminal
 * needed.
 */
#include "text/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

std::string Shown(const std::string& text) {
  std::string out(4 * text.size(), '\0');
  out.resize(ShowControls(text, out.data()));
  return out;
}

// The s suffix keeps a text that begins with NUL from ending there. The CSI literal is split
// because the 2 after \x9b would otherwise be read as another hex digit.
TEST(ShowControls, ControlBytesAsCaretsAndC1AsCatShowsThem) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"\x1b]0;title\x07", "^[]0;title^G"},
      {"\0\x01\x1f"s, "^@^A^_"},
      {"tab\tstays", "tab\tstays"},
      {"cr\r lf\n", "cr^M lf^J"},
      {"del\x7f", "del^?"},
      {"csi \xc2\x9b"
       "2J",
       "csi M-BM-^[2J"},
      {"\xc2\x80\xc2\x9f", "M-BM-^@M-BM-^_"},
      // Other bytes above 127 stay, a C2 that starts no C1 control among them.
      {"caf\xc3\xa9 \xc2\xa0 \xc2\xc2\x85 \xc2", "caf\xc3\xa9 \xc2\xa0 \xc2M-BM-^E \xc2"},
      {"\x80\x9f\xff", "\x80\x9f\xff"},
      {" ~", " ~"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Shown(c.text), c.shown) << c.text;
}

}  // namespace
