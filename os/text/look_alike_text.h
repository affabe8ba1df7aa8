// Which texts look alike, by Unicode's confusable skeletons (UTS #39),
// through ICU's spoof checker.  Texts that a reader could take for one
// another have the same skeleton: "KIRU413P", "KIRU413Р" with a Cyrillic Р,
// "ΚIRU413P" with a Greek Κ and "KIRU4l3P" with a small L all become
// "KlRU4l3P".  A skeleton is for comparing, never for showing.
//
// Text is UTF-16; a skeleton is code points, so that it can be compared
// character by character.  A failure carries ICU's own reason (its error
// name).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct USpoofChecker;

namespace os {

class LookAlikeText {
 public:
  [[nodiscard]] static std::expected<LookAlikeText, std::string> Open();

  [[nodiscard]] std::expected<std::u32string, std::string> Skeleton(
      std::u16string_view text) const;

 private:
  struct CheckerCloser {
    void operator()(USpoofChecker* checker) const;
  };
  explicit LookAlikeText(USpoofChecker* checker) : checker_(checker) {}

  std::unique_ptr<USpoofChecker, CheckerCloser> checker_;
};

// `text` in upper or in lower case, by Unicode's rules for no language in
// particular ("кiru" becomes "КIRU", "KIRU" becomes "kiru").
[[nodiscard]] std::expected<std::u16string, std::string> UpperCase(std::u16string_view text);
[[nodiscard]] std::expected<std::u16string, std::string> LowerCase(std::u16string_view text);

}  // namespace os
