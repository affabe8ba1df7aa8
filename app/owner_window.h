// What an owner window of a message box stands for in the dialog: the widget
// that owns the box.  A widget hands out its OwnerWindow; the message-box
// service takes it back to the widget.
#pragma once

#include "os/message_boxes/message_boxes.h"

class QWidget;

namespace os {

struct OwnerWindow {
  QWidget* widget;  // not owned
};

}  // namespace os
