#include "text/messages.h"

#include "platform/platform.h"

void WriteMessage(std::string_view text) {
  if (!text.empty()) platform::WriteStandardError(text);
}
