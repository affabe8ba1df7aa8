/*
 * Builds requests for the front ends, one from a BoxMessage and one as the usual failure box, both
 * with one OK button and no icon.
 */
#include "os/message_boxes/message_boxes.h"

#include <utility>


namespace os {

MessageBoxRequest RequestFor(const BoxMessage& message, OwnerWindow* frontEndWindow) {
  // A null frontEndWindow leaves the box ownerless either way.
  return {.text = message.text,
          .caption = message.caption,
          .buttons = MessageButtons::Ok,
          .icon = MessageIcon::None,
          .owner = message.ownedByFrontEnd ? frontEndWindow : nullptr,
          .detail = message.detail};
}

MessageBoxRequest ErrorBox(std::u16string_view text, OwnerWindow* owner, MessageDetail detail) {
  return {.text = std::u16string(text),
          .caption = std::u16string(kErrorCaption),
          .buttons = MessageButtons::Ok,
          .icon = MessageIcon::None,
          .owner = owner,
          .detail = std::move(detail)};
}

}  // namespace os
