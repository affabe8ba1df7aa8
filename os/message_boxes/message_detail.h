// The why beside a message: which file or URL, which step, and the library's
// or the system's own reason.  Box texts stay fixed; the detail goes where
// each front end logs (the command line prints it after the text, the dialog
// writes it to standard error).  Work that fails puts the detail together
// itself and returns it with its result.
#pragma once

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

// The text of an errno value (strerror), in English whatever the locale.
[[nodiscard]] std::string ErrnoText(int error);

}  // namespace os
