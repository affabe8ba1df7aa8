// The why beside a message: which file or URL, which step, and the library's
// or the system's own reason.  Box texts stay fixed; the detail goes where
// each front end logs (the command line prints it after the text, the dialog
// writes it to standard error).  Work that fails puts the detail together
// itself and returns it with its result.
#pragma once

#include <optional>
#include <string>

namespace os {

struct MessageDetail {
  std::u16string subject = {};  // the file or URL concerned; empty when none
  std::string step = {};        // what failed ("open", "write", "decode"); may be empty
  std::string reason = {};      // the library's or system's own words, UTF-8

  [[nodiscard]] bool empty() const { return subject.empty() && step.empty() && reason.empty(); }
  friend bool operator==(const MessageDetail&, const MessageDetail&) = default;
  // "subject: step: reason" in UTF-8, empty parts left out.
  [[nodiscard]] std::string ToText() const;
};

// The product-list download still hands its reason to LoadModelList
// (productlist/model_list.h) through a note per thread: a MessageSubject
// names the URL of its scope, NoteFailure() records why the work failed and
// TakeNotedFailure() takes it.  Nothing of the conversion uses them.
class MessageSubject {
 public:
  explicit MessageSubject(std::u16string subject);
  ~MessageSubject();
  MessageSubject(const MessageSubject&) = delete;
  MessageSubject& operator=(const MessageSubject&) = delete;

 private:
  std::u16string subject_;
  const MessageSubject* outer_;
  friend const std::u16string* CurrentMessageSubject();
};

// The innermost subject of this thread, or null.
[[nodiscard]] const std::u16string* CurrentMessageSubject();

// Records why the work in progress failed, with the current subject;
// replaces an earlier note.
void NoteFailure(std::string step, std::string reason);
// Takes the noted failure, if any; afterwards none is noted.
[[nodiscard]] std::optional<MessageDetail> TakeNotedFailure();

// The text of an errno value (strerror), in English whatever the locale.
[[nodiscard]] std::string ErrnoText(int error);

}  // namespace os
