// The model list: the names of the downloaded product list, or the built-in
// list when the download failed.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "os/message_boxes/message_detail.h"
#include "productlist/machine_type.h"

// The four built-in slots, the two blank ones included, in list order.
inline constexpr std::array<std::u16string_view, 4> kBuiltInModelList = {
    u"KM520S", u"その他製品", u"", u""};

// What the model list offers: after a successful download the names of the
// entries in order, even when there are none; otherwise the built-in slots.
std::vector<std::u16string> ModelListItems(bool downloaded,
                                           const std::vector<CMachineType>& entries);

struct ModelList {
  bool downloaded = false;            // the list came from the maker's server
  std::vector<std::u16string> items;  // what the model list offers, in order
  os::MessageDetail whyBuiltIn;       // when not downloaded: why not
};

// Where the product list comes from.  The one in use is
// os::Service<ProductListSource>: the maker's server in the programs.
class ProductListSource {
 public:
  virtual ~ProductListSource() = default;
  // Fetches the product list into `text` as UTF-16; returns false, and leaves
  // `text` alone, when the list could not be fetched.
  [[nodiscard]] virtual bool Download(std::u16string& text) = 0;
};

// The HTTPS download from the build's product-list URL (the real source), or
// from another one (a test server).
class ProductListAt final : public ProductListSource {
 public:
  ProductListAt();
  explicit ProductListAt(std::u16string url);
  bool Download(std::u16string& text) override;

 private:
  std::u16string url_;
};

// The model-list loading, for the dialog and the command line alike:
// downloads the product list from the source in use into productText (left as it was when the
// download fails), parses productText into productList whatever the outcome
// (entries made before a field that is too long stay), and gives the items.
// The caller owns productText and productList and releases the list with
// ReleaseProductList() when done.
[[nodiscard]] ModelList LoadModelList(std::u16string& productText,
                                      std::vector<CMachineType>& productList);
