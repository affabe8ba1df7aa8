// A product-list source for tests: fails, or gives `body`, as a test says,
// and counts the downloads.  Installs itself for its lifetime.
#pragma once

#include <string>

#include "os/service.h"
#include "productlist/model_list.h"

class ScriptedProductList final : public ProductListSource {
 public:
  bool Download(std::u16string& text) override {
    ++downloads;
    if (!succeeds) return false;
    text = body;
    return true;
  }

  bool succeeds = false;
  std::u16string body;
  int downloads = 0;

 private:
  os::Service<ProductListSource>::Use installed_{*this};
};
