#include "productlist/model_list.h"

#include <utility>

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

ProductListDownload DownloadFromMaker() { return DownloadFrom(ProductListUrl()); }

ProductListDownload DownloadFrom(std::u16string url) {
  return [url = std::move(url)](std::u16string& text) { return DownloadProductList(text, url); };
}

ModelList LoadModelList(std::u16string& productText, std::vector<CMachineType>& productList,
                        const ProductListDownload& download) {
  const bool downloaded = download(productText);
  // A field too long ends the parse; the entries made before it are still
  // offered, so the outcome changes nothing here.
  static_cast<void>(ParseProductList(productList, productText));
  return {.downloaded = downloaded, .items = ModelListItems(downloaded, productList)};
}
