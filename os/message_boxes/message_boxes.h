// Modal message boxes, the one way the program tells the user something.
//
// Every box has a caption, a text (both UTF-16, shown as they stand), a set of
// buttons, an icon and an owner window or none.  Show() blocks until the user
// has answered and returns the answer.  The service in use is
// os::Service<os::MessageBoxes>: the console one in the command-line
// converter, Qt's in the dialog.
#pragma once

#include <string>
#include <string_view>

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
  MessageDetail detail = {};  // why, for the log; never shown in the box itself
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual MessageAnswer Show(const MessageBoxRequest& request) = 0;
};

// Shows a box through the current service.
MessageAnswer ShowMessageBox(const MessageBoxRequest& request);

// The caption of every failure box.
inline constexpr std::u16string_view kErrorCaption = u"ERROR";

// The usual failure box: caption "ERROR", an OK button, no icon.  What
// `detail` leaves empty is filled from the current subject and the noted
// failure (see message_detail.h).
void ShowError(std::u16string_view text, OwnerWindow* owner = nullptr, MessageDetail detail = {});

}  // namespace os
