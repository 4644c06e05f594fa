/*
 * Builds each warning in a LineText, which holds it to 255 characters with its line end, and sends
 * it to standard error in a single write.
 */
#include "text/messages.h"

#include "platform/platform.h"
#include "text/text_helpers.h"

void WriteMessage(std::string_view text) {
  if (!text.empty()) platform::WriteStandardError(text);
}

void Warn(std::string_view what, std::string_view name, long line) {
  LineText message = Join({kWarning, what, Bracketed(name).view()});
  if (line != 0) message.append(Join({" Line: ", NumberText(line).view()}).view());
  message.append(kLineEnd);
  WriteMessage(message.view());
}

LineText LineCutWarning() {
  return Join({"Line cut to ", NumberText(kLongestLine).view(), " characters: "});
}
