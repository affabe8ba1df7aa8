/*
 * Prints each box as one flushed line on the stream given at construction and answers OK, so even
 * an OkCancel box never gets Cancel.
 */
#include "os/message_boxes/console_message_boxes.h"

#include <ostream>

#include "os/text/text_encoding.h"

namespace os {

ConsoleMessageBoxes::ConsoleMessageBoxes(std::ostream& out) : out_(out) {}

MessageAnswer ConsoleMessageBoxes::Show(const MessageBoxRequest& request) {
  out_ << Utf16ToUtf8(request.caption) << ": " << Utf16ToUtf8(request.text);
  if (!request.detail.empty()) out_ << ": " << request.detail.ToText();
  out_ << '\n' << std::flush;
  return MessageAnswer::Ok;
}

}  // namespace os
