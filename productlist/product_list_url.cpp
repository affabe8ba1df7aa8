#include "productlist/product_list_url.h"

namespace {

constexpr std::string_view kProductListPath = "/pz_optic/mvk/product_s.csv";

}  // namespace

std::string ProductListUrl() { return ProductListUrlOnHost(SONVEXA_PRODUCT_LIST_HOST); }

std::string ProductListUrlOnHost(std::string_view host) {
  std::string url = "https://";
  url += host;
  url += kProductListPath;
  return url;
}
