#include "os/message_boxes/message_boxes.h"

#include "os/service.h"

namespace os {

MessageAnswer ShowMessageBox(const MessageBoxRequest& request) {
  return Service<MessageBoxes>::Get().Show(request);
}

void ShowError(const std::u16string& text, OwnerWindow* owner) {
  ShowMessageBox({.text = text,
                  .caption = u"ERROR",
                  .buttons = MessageButtons::Ok,
                  .icon = MessageIcon::None,
                  .owner = owner});
}

}  // namespace os
