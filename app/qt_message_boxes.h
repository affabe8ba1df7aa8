// The message-box service of the dialog program: each box is a modal
// QMessageBox with the request's caption, text, buttons and icon, and the
// request's detail (the why, MessageDetail::ToUserText()) as its
// informative text under the text; the detail goes to standard error too.  A box
// with an owner is modal to the owner's window; a box without one belongs to
// no window and is kept above every other window of the program, so that it
// can never hide behind the dialog when the dialog stays on top.  While a box
// is up, the mouse shows the ordinary arrow, even in the middle of a busy
// stretch of the program.
#pragma once

#include "os/message_boxes/message_boxes.h"

class QtMessageBoxes final : public os::MessageBoxes {
 public:
  os::MessageAnswer Show(const os::MessageBoxRequest& request) override;
};
