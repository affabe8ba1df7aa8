#include "os/message_boxes/message_detail.h"

#include <cstring>
#include <utility>

#include "os/text/text_encoding.h"

namespace os {
namespace {

thread_local const MessageSubject* t_innermost = nullptr;
thread_local std::optional<MessageDetail> t_notedFailure;

}  // namespace

std::string MessageDetail::ToText() const {
  std::string text;
  for (const std::string& part : {Utf16ToUtf8(subject), step, reason}) {
    if (part.empty()) continue;
    if (!text.empty()) text += ": ";
    text += part;
  }
  return text;
}

MessageSubject::MessageSubject(std::u16string subject)
    : subject_(std::move(subject)), outer_(t_innermost) {
  t_innermost = this;
}

MessageSubject::~MessageSubject() { t_innermost = outer_; }

const std::u16string* CurrentMessageSubject() {
  return t_innermost != nullptr ? &t_innermost->subject_ : nullptr;
}

void NoteFailure(std::string step, std::string reason) {
  const std::u16string* subject = CurrentMessageSubject();
  t_notedFailure = MessageDetail{.subject = subject != nullptr ? *subject : std::u16string(),
                                 .step = std::move(step),
                                 .reason = std::move(reason)};
}

std::optional<MessageDetail> TakeNotedFailure() { return std::exchange(t_notedFailure, std::nullopt); }

std::string ErrnoText(int error) {
  // strerrordesc_np is the C library's English text, untouched by the locale
  // and safe on any thread.
  const char* text = strerrordesc_np(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

}  // namespace os
