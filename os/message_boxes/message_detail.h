// The why beside a message: which file or URL, which step, and the library's
// or the system's own reason.  Box texts stay fixed; the detail goes beside
// them (the command line prints it after the text, the dialog shows it in
// the box under the text and writes it to standard error).  Work that fails
// puts the detail together itself and returns it with its result.
#pragma once

#include <string>

namespace os {

struct MessageDetail {
  std::u16string subject = {};  // the file or URL concerned; empty when none
  std::string step = {};        // what failed ("open", "write", "decode"); may be empty
  std::string reason = {};      // the library's or system's own words, UTF-8
  // The errno value whose English text `reason` is (SystemFailure()), so
  // that a front end can say it in its user's language; 0 when none.
  int systemError = 0;

  [[nodiscard]] bool empty() const { return subject.empty() && step.empty() && reason.empty(); }
  friend bool operator==(const MessageDetail&, const MessageDetail&) = default;
  // "subject: step: reason" in UTF-8, empty parts left out.
  [[nodiscard]] std::string ToText() const;
  // The same, with the system's reason in the language that the user's
  // environment asks for (LC_ALL, LC_MESSAGES, LANG, LANGUAGE) where the C
  // library has it, as strerror says it under the user's locale; in English
  // where it has not, or where that locale does not write UTF-8.
  [[nodiscard]] std::string ToUserText() const;
};

// The text of an errno value (strerror), in English whatever the locale.
[[nodiscard]] std::string ErrnoText(int error);

// The detail of a system call on `subject` that failed with errno `error`.
[[nodiscard]] MessageDetail SystemFailure(std::u16string subject, std::string step, int error);

}  // namespace os
