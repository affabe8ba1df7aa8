#include "productlist/model_list.h"

#include <utility>

#include "os/service.h"
#include "productlist/product_list_download.h"
#include "productlist/product_list_parser.h"
#include "productlist/product_list_url.h"

std::vector<std::u16string> ModelListItems(bool downloaded,
                                           const std::vector<CMachineType>& entries) {
  std::vector<std::u16string> items;
  if (downloaded) {
    for (const CMachineType& entry : entries) items.push_back(entry.m_name);
  } else {
    items.assign(kBuiltInModelList.begin(), kBuiltInModelList.end());
  }
  return items;
}

ProductListAt::ProductListAt() : url_(ProductListUrl()) {}

ProductListAt::ProductListAt(std::u16string url) : url_(std::move(url)) {}

bool ProductListAt::Download(std::u16string& text) { return DownloadProductList(text, url_); }

ModelList LoadModelList(std::u16string& productText, std::vector<CMachineType>& productList) {
  static_cast<void>(os::TakeNotedFailure());
  const bool downloaded = os::Service<ProductListSource>::Get().Download(productText);
  os::MessageDetail whyBuiltIn;
  if (!downloaded) {
    whyBuiltIn = os::TakeNotedFailure().value_or(os::MessageDetail{.reason = "the download failed"});
  }
  // A field too long ends the parse; the entries made before it are still
  // offered, so the outcome changes nothing here.
  static_cast<void>(ParseProductList(productList, productText));
  return {.downloaded = downloaded,
          .items = ModelListItems(downloaded, productList),
          .whyBuiltIn = std::move(whyBuiltIn)};
}
