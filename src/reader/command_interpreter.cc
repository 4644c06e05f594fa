#include "reader/command_interpreter.h"

#include <string_view>

#include "reader/member.h"
#include "text/messages.h"
#include "text/text_helpers.h"

namespace {

// Each keyword followed by one blank; a command is known by the position of its word here.
constexpr std::string_view kKeywordText = "if then else fi test echo export cat sed exit ";

// Where `keyword` (with its blank) starts in the keyword text, counted from 1, as FindText
// finds it.
constexpr int At(std::string_view keyword) {
  return static_cast<int>(kKeywordText.find(keyword)) + 1;
}

}  // namespace

void CommandInterpreter(Reader& reader) {
  bool echo_suppressed = false;
  LineText& line = reader.line;
  while (!reader.at_end) {
    line.clear();
    while ((line.empty() || StartsWithMark(line.view())) && !reader.at_end)
      reader.ReadArchiveLine();
    if (reader.at_end) break;
    TokenText word = Join<kLongestToken>({NextToken(line.view(), 1, ' ').view(), " "});
    switch (FindText(word.view(), kKeywordText)) {
      case 0:
        WriteMessageLine(Join({"Unknown sh cmd: ", Bracketed(line.view()).view()}).view());
        break;
      case At("if "):
      case At("else "):
      case At("fi "):
        echo_suppressed = false;
        break;
      case At("then "):
        echo_suppressed = true;
        break;
      case At("echo "):
        if (!echo_suppressed) {
          line.erase(0, std::string_view("echo ").size());
          WriteMessageLine(line.view());
        }
        break;
      case At("cat "):
      case At("sed "):
        ExtractMember(reader);
        break;
      case At("exit "):
        reader.at_end = true;
        break;
      default:  // "test", "export", or a word found inside a keyword
        break;
    }
  }
}
