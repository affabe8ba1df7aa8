#include "productlist/model_list.h"

#include <utility>

std::vector<std::u16string> ModelListItems(bool downloaded,
                                           const std::vector<ProductEntry>& entries) {
  std::vector<std::u16string> items;
  if (downloaded) {
    for (const ProductEntry& entry : entries) items.push_back(entry.modelName);
  } else {
    items.assign(kBuiltInModelList.begin(), kBuiltInModelList.end());
  }
  return items;
}

ModelList LoadModelList(const ProductListSource& source) {
  ModelList list;
  auto downloaded = source.Download();
  list.downloaded = downloaded.has_value();
  if (downloaded) {
    list.productText = std::move(*downloaded);
  } else {
    list.whyBuiltIn = std::move(downloaded.error());
  }
  // A field too long ends the parse; the entries made before it are still
  // offered, so the outcome changes nothing here.
  static_cast<void>(ParseProductList(list.productList, list.productText));
  list.items = ModelListItems(list.downloaded, list.productList);
  return list;
}
