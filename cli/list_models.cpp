#include "cli/list_models.h"

#include <ostream>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "productlist/model_list.h"
#include "productlist/product_list_parser.h"

int ListModels(std::ostream& out, std::ostream& log) {
  return ListModels(out, log, DownloadFromMaker());
}

int ListModels(std::ostream& out, std::ostream& log, const ProductListDownload& download) {
  std::u16string productText;
  std::vector<CMachineType> productList;
  const ModelList list = LoadModelList(productText, productList, download);
  ReleaseProductList(productList);
  log << (list.downloaded ? "The maker's current model list:\n"
                          : "The product list could not be downloaded; the built-in model list:\n");
  for (const std::u16string& name : list.items) {
    if (!name.empty()) out << platform::Utf16ToUtf8(name) << '\n';
  }
  return 0;
}
