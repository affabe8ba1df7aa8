// A product-list source for tests: fails, or gives `body`, as a test says,
// and counts the downloads.  Passed where the programs pass the maker's
// server.
#pragma once

#include <expected>
#include <string>

#include "productlist/model_list.h"

class ScriptedProductList final : public ProductListSource {
 public:
  std::expected<std::u16string, os::MessageDetail> Download() const override {
    ++downloads;
    if (!succeeds) return std::unexpected(os::MessageDetail{.reason = "scripted to fail"});
    return body;
  }

  bool succeeds = false;
  std::u16string body;
  // Read it once the download has ended (its result delivered).
  mutable int downloads = 0;
};
