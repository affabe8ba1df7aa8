#include "productlist/product_list_url.h"

namespace {

constexpr std::u16string_view kProductListPath = u"/pz_optic/mvk/product_s.csv";

}  // namespace

std::u16string ProductListUrl() { return ProductListUrlOnHost(u"" SONVEXA_PRODUCT_LIST_HOST); }

std::u16string ProductListUrlOnHost(std::u16string_view host) {
  std::u16string url = u"https://";
  url += host;
  url += kProductListPath;
  return url;
}
