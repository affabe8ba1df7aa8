// Modal message boxes, the way a front end tells the user something.
//
// Every box has a caption, a text (both UTF-16, shown as they stand), a set of
// buttons, an icon and an owner window or none.  Show() blocks until the user
// has answered and returns the answer.  The command line prints its boxes
// (ConsoleMessageBoxes); the dialog opens Qt's (QtMessageBoxes), handed to
// it by main().
#pragma once

#include <string>
#include <string_view>

#include "os/message_boxes/box_message.h"
#include "os/message_boxes/message_detail.h"

namespace os {

// Opaque owner window; the dialog's implementation knows what it stands for.
// A null owner means the box belongs to no window.
struct OwnerWindow;

enum class MessageButtons { Ok, OkCancel };
enum class MessageIcon { None, Question, Warning, Error };
enum class MessageAnswer { Ok, Cancel };

struct MessageBoxRequest {
  std::u16string text;
  std::u16string caption;
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
  OwnerWindow* owner = nullptr;
  MessageDetail detail = {};  // why: shown beside the text, and logged
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual MessageAnswer Show(const MessageBoxRequest& request) = 0;
};

// The request that shows `message`: owned by `frontEndWindow` when the
// message asks for the front end's window, else by none.
[[nodiscard]] MessageBoxRequest RequestFor(const BoxMessage& message,
                                           OwnerWindow* frontEndWindow);

// The usual failure box: caption "ERROR", an OK button, no icon.
[[nodiscard]] MessageBoxRequest ErrorBox(std::u16string_view text, OwnerWindow* owner = nullptr,
                                         MessageDetail detail = {});

}  // namespace os
