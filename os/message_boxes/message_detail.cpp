#include "os/message_boxes/message_detail.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "os/text/text_encoding.h"

namespace os {
namespace {

struct LocaleFree {
  void operator()(locale_t locale) const { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

std::string Joined(const std::u16string& subject, const std::string& step,
                   const std::string& reason) {
  std::string text;
  for (const std::string& part : {Utf16ToUtf8(subject), step, reason}) {
    if (part.empty()) continue;
    if (!text.empty()) text += ": ";
    text += part;
  }
  return text;
}

// strerror's text of `error` under the user's locale, when that locale is
// there and writes UTF-8.
std::optional<std::string> UserErrnoText(int error) {
  const LocaleHandle user(newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", locale_t{}));
  if (!user) return std::nullopt;
  if (std::string_view(nl_langinfo_l(CODESET, user.get())) != "UTF-8") return std::nullopt;
  // strerror_l is safe on any thread for a known error; the text is the C
  // library's, to be copied before the locale goes.
  const char* text = strerror_l(error, user.get());
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::string MessageDetail::ToText() const { return Joined(subject, step, reason); }

std::string MessageDetail::ToUserText() const {
  if (systemError == 0) return ToText();
  const std::optional<std::string> said = UserErrnoText(systemError);
  return Joined(subject, step, said ? *said : reason);
}

std::string ErrnoText(int error) {
  // strerrordesc_np is the C library's English text, untouched by the locale
  // and safe on any thread.
  const char* text = strerrordesc_np(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

MessageDetail SystemFailure(std::u16string subject, std::string step, int error) {
  return {.subject = std::move(subject),
          .step = std::move(step),
          .reason = ErrnoText(error),
          .systemError = error};
}

}  // namespace os
