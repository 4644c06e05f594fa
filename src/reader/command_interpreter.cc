#include "reader/command_interpreter.h"

#include <string_view>

#include "reader/member.h"
#include "text/messages.h"
#include "text/text_helpers.h"

namespace {

// Each keyword followed by one blank; a command is known by the position of its word here.
constexpr std::string_view kKeywordText = "if then else fi test echo export cat sed exit ";

enum KeywordPosition {
  kNotFound = 0,
  kIf = 1,
  kThen = 4,
  kElse = 9,
  kFi = 14,
  kTest = 17,
  kEcho = 22,
  kExport = 27,
  kCat = 34,
  kSed = 38,
  kExit = 42,
};

}  // namespace

void CommandInterpreter(Reader& reader) {
  bool echo_suppressed = false;
  LineText& line = reader.line;
  while (!reader.at_end) {
    line.clear();
    while ((line.empty() || line[0] == '#' || line[0] == ':') && !reader.at_end)
      reader.ReadArchiveLine();
    if (reader.at_end) break;
    BoundedText<20> word = Join<20>({NextToken(line.view(), 1, ' ').view(), " "});
    switch (FindText(word.view(), kKeywordText)) {
      case kNotFound:
        WriteMessage(Join({"Unknown sh cmd: ", Bracketed(line.view()).view(), kLineEnd}).view());
        break;
      case kIf:
      case kElse:
      case kFi:
        echo_suppressed = false;
        break;
      case kThen:
        echo_suppressed = true;
        break;
      case kEcho:
        if (!echo_suppressed) {
          line.erase(0, 5);
          WriteMessage(Join({line.view(), kLineEnd}).view());
        }
        break;
      case kCat:
      case kSed:
        ExtractMember(reader);
        break;
      case kExit:
        reader.at_end = true;
        break;
      default:  // "test", "export", or a word found inside a keyword
        break;
    }
  }
}
