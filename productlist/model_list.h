// The model list: the names of the downloaded product list, or the built-in
// list when the download failed.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "os/message_boxes/message_detail.h"
#include "productlist/product_list_parser.h"

// The four built-in slots, the two blank ones included, in list order.
inline constexpr std::array<std::u16string_view, 4> kBuiltInModelList = {
    u"KM520S", u"その他製品", u"", u""};

// What the model list offers: after a successful download the names of the
// entries in order, even when there are none; otherwise the built-in slots.
std::vector<std::u16string> ModelListItems(bool downloaded,
                                           const std::vector<ProductEntry>& entries);

// Where the product list comes from: the maker's server in the programs
// (ProductListServer, product_list_download.h), a scripted source in tests.
class ProductListSource {
 public:
  virtual ~ProductListSource() = default;
  // The product list as UTF-16 text, or why it could not be fetched.  Safe to
  // call on any thread.
  [[nodiscard]] virtual std::expected<std::u16string, os::MessageDetail> Download() const = 0;
};

struct ModelList {
  bool downloaded = false;                // the list came from the source
  std::u16string productText;             // the downloaded text; empty when not downloaded
  std::vector<ProductEntry> productList;  // the entries parsed from productText
  std::vector<std::u16string> items;      // what the model list offers, in order
  os::MessageDetail whyBuiltIn;           // when not downloaded: why not
};

// The model-list loading, for the dialog and the command line alike:
// downloads the product list from source and parses it (entries made before
// a field that is too long stay).  Touches nothing but source, so it may run
// on any thread.
[[nodiscard]] ModelList LoadModelList(const ProductListSource& source);
