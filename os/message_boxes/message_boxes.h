// Modal message boxes, the one way the program tells the user something.
//
// Every box has a caption, a text (both UTF-16, shown as they stand), a set of
// buttons, an icon and an owner window or none.  Show() blocks until the user
// has answered and returns the answer.  The service in use is
// os::Service<os::MessageBoxes>: the console one in the command-line
// converter, Qt's in the dialog.
#pragma once

#include <string>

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
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual MessageAnswer Show(const MessageBoxRequest& request) = 0;
};

// Shows a box through the current service.
MessageAnswer ShowMessageBox(const MessageBoxRequest& request);

// The usual failure box: caption "ERROR", an OK button, no icon.
void ShowError(const std::u16string& text, OwnerWindow* owner = nullptr);

}  // namespace os
