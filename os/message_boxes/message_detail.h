// The why beside a message: which file or URL, which step, and the library's
// or the system's own reason.  Box texts stay fixed; the detail goes where
// each front end logs (the command line prints it after the text, the dialog
// writes it to standard error).
//
// Deep code often knows the reason but not the file, and the caller knows the
// file but not the reason; so a detail is put together on the way:
// - a MessageSubject names the file or URL that the work in its scope is
//   about;
// - a failure that shows no box of its own (the MP3 decoder, the download)
//   is noted with NoteFailure();
// - ShowError() fills what its request leaves empty from the innermost
//   subject and the noted failure, and takes the noted failure.
// Both are per thread, so work on another thread keeps its own.
#pragma once

#include <optional>
#include <string>

namespace os {

struct MessageDetail {
  std::u16string subject = {};  // the file or URL concerned; empty when none
  std::string step = {};        // what failed ("open", "write", "decode"); may be empty
  std::string reason = {};      // the library's or system's own words, UTF-8

  [[nodiscard]] bool empty() const { return subject.empty() && step.empty() && reason.empty(); }
  // "subject: step: reason" in UTF-8, empty parts left out.
  [[nodiscard]] std::string ToText() const;
};

// Names the file or URL that the messages of its scope are about.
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

// Records why the work in progress failed, with the current subject, for the
// next error box on this thread; replaces an earlier note.
void NoteFailure(std::string step, std::string reason);
// Takes the noted failure, if any; afterwards none is noted.
[[nodiscard]] std::optional<MessageDetail> TakeNotedFailure();

// The text of an errno value (strerror), in English whatever the locale.
[[nodiscard]] std::string ErrnoText(int error);

}  // namespace os
