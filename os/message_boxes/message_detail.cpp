#include "os/message_boxes/message_detail.h"

#include <cstring>

#include "os/text/text_encoding.h"

namespace os {

std::string MessageDetail::ToText() const {
  std::string text;
  for (const std::string& part : {Utf16ToUtf8(subject), step, reason}) {
    if (part.empty()) continue;
    if (!text.empty()) text += ": ";
    text += part;
  }
  return text;
}

std::string ErrnoText(int error) {
  // strerrordesc_np is the C library's English text, untouched by the locale
  // and safe on any thread.
  const char* text = strerrordesc_np(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

}  // namespace os
