#include "productlist/product_list_parser.h"

#include <string>

namespace {

constexpr std::size_t kMostFieldCharacters = 259;

class RecordBuilder {
 public:
  // Adds one character to the field being read; false when the field is then
  // longer than a field may be.  Room is kept for a carriage return that may
  // turn out to be part of the line end.
  [[nodiscard]] bool Append(char16_t c) {
    if (pending_.size() > kMostFieldCharacters) return false;
    pending_ += c;
    return true;
  }

  // Ends the field being read at a comma.
  [[nodiscard]] bool EndField() {
    if (pending_.size() > kMostFieldCharacters) return false;
    StorePending();
    ++field_;
    return true;
  }

  // Ends the record at a line feed, dropping the carriage return of a CR LF
  // line end, or at the end of the text, and appends its entry to list.
  [[nodiscard]] bool EndRecord(std::vector<ProductEntry>& list, bool atLineFeed) {
    if (atLineFeed && pending_.ends_with(u'\r')) pending_.pop_back();
    if (pending_.size() > kMostFieldCharacters) return false;
    StorePending();
    list.push_back({.modelName = std::move(name_)});
    name_.clear();
    field_ = 0;
    return true;
  }

  // True when some of a record has been read since the last line feed.
  bool Started() const { return !pending_.empty() || field_ > 0; }

 private:
  void StorePending() {
    if (field_ == 0) name_ = pending_;
    pending_.clear();
  }

  std::u16string name_;  // the record's first field, once it has ended
  std::u16string pending_;
  std::size_t field_ = 0;
};

}  // namespace

bool ParseProductList(std::vector<ProductEntry>& list, std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  RecordBuilder record;
  for (const char16_t c : text) {
    bool fits = true;
    if (c == u'\n') {
      fits = record.EndRecord(list, true);
    } else if (c == u',') {
      fits = record.EndField();
    } else {
      fits = record.Append(c);
    }
    if (!fits) return false;
  }
  if (record.Started()) return record.EndRecord(list, false);
  return true;
}
