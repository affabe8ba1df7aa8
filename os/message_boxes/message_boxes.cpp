#include "os/message_boxes/message_boxes.h"

#include <optional>
#include <utility>

#include "os/service.h"

namespace os {

MessageAnswer ShowMessageBox(const MessageBoxRequest& request) {
  return Service<MessageBoxes>::Get().Show(request);
}

void ShowError(std::u16string_view text, OwnerWindow* owner, MessageDetail detail) {
  if (std::optional<MessageDetail> noted = TakeNotedFailure(); noted && detail.reason.empty()) {
    if (detail.subject.empty()) detail.subject = std::move(noted->subject);
    detail.step = std::move(noted->step);
    detail.reason = std::move(noted->reason);
  }
  if (const std::u16string* subject = CurrentMessageSubject(); subject && detail.subject.empty()) {
    detail.subject = *subject;
  }
  ShowMessageBox({.text = std::u16string(text),
                  .caption = std::u16string(kErrorCaption),
                  .buttons = MessageButtons::Ok,
                  .icon = MessageIcon::None,
                  .owner = owner,
                  .detail = std::move(detail)});
}

}  // namespace os
