// A message box as plain data, for work that leaves the showing to its front
// end: the conversion returns the boxes it asks for, in their order, and the
// front end shows them (the command line prints them, the dialog opens them).
#pragma once

#include <string>
#include <string_view>

#include "os/message_boxes/message_detail.h"

namespace os {

// The caption of every failure box.
inline constexpr std::u16string_view kErrorCaption = u"ERROR";

// A box with one OK button and no icon.
struct BoxMessage {
  std::u16string text;
  std::u16string caption = std::u16string(kErrorCaption);
  MessageDetail detail = {};  // why: shown beside the text, and logged
  // The front end's window owns the box; else it belongs to no window.
  bool ownedByFrontEnd = false;

  friend bool operator==(const BoxMessage&, const BoxMessage&) = default;
};

}  // namespace os
