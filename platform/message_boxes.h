// Modal message boxes, the one way the program tells the user something.
//
// Every box has a caption, a text (both UTF-16, shown as they stand), a set of
// buttons, an icon and an owner window or none.  Show() blocks until the user
// has answered and returns the answer.  The process-wide service is the one
// installed last; before any is installed it is the console one, so code
// without a display (the command-line converter, the core tests) works as is.
#pragma once

#include <string>

namespace platform {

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

// The service in use.  InstallMessageBoxes() does not take ownership; the
// caller keeps the object alive while it is installed and passes nullptr to go
// back to the console service.
MessageBoxes& CurrentMessageBoxes();
void InstallMessageBoxes(MessageBoxes* service);

// Shows a box through the current service.
MessageAnswer ShowMessageBox(const MessageBoxRequest& request);

// The usual failure box: caption "ERROR", an OK button, no icon.
void ShowError(const std::u16string& text, OwnerWindow* owner = nullptr);

}  // namespace platform
