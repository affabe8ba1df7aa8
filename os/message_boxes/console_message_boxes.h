// Message boxes for a program without a display: each box is printed on
// standard error as "CAPTION: TEXT" (UTF-8), followed by ": DETAIL" when the
// box has a detail, and answered with OK.
#pragma once

#include <iosfwd>

#include "os/message_boxes/message_boxes.h"

namespace os {

class ConsoleMessageBoxes final : public MessageBoxes {
 public:
  explicit ConsoleMessageBoxes(std::ostream& out);
  MessageAnswer Show(const MessageBoxRequest& request) override;

 private:
  std::ostream& out_;
};

}  // namespace os
