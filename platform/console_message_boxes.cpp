/*
 * Console message box: writes "caption: text" as UTF-8 to the given stream, flushes it, and always
 * answers Ok whatever buttons were asked for.
 */
#include "platform/console_message_boxes.h"

#include <ostream>

#include "platform/text_encoding.h"

namespace platform {

ConsoleMessageBoxes::ConsoleMessageBoxes(std::ostream& out) : out_(out) {}

MessageAnswer ConsoleMessageBoxes::Show(const MessageBoxRequest& request) {
  out_ << Utf16ToUtf8(request.caption) << ": " << Utf16ToUtf8(request.text)
       << '\n'
       << std::flush;
  return MessageAnswer::Ok;
}

}  // namespace platform
