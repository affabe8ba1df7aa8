// The model list: the names of the downloaded product list, or the built-in
// list when the download failed.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
};

// Fetches the product list into `text` as UTF-16; returns false, and leaves
// `text` alone, when the list could not be fetched.
using ProductListDownload = std::function<bool(std::u16string& text)>;

// The download from the build's product-list URL, or from another one (a
// test server).
ProductListDownload DownloadFromMaker();
ProductListDownload DownloadFrom(std::u16string url);

// The model-list loading, for the dialog and the command line alike:
// downloads the product list into productText (left as it was when the
// download fails), parses productText into productList whatever the outcome
// (entries made before a field that is too long stay), and gives the items.
// The caller owns productText and productList and releases the list with
// ReleaseProductList() when done.
[[nodiscard]] ModelList LoadModelList(std::u16string& productText,
                                      std::vector<CMachineType>& productList,
                                      const ProductListDownload& download);
