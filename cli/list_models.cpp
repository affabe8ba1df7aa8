#include "cli/list_models.h"

#include <ostream>
#include <string>
#include <vector>

#include "os/text/text_encoding.h"
#include "productlist/model_list.h"
#include "productlist/product_list_parser.h"

int ListModels(std::ostream& out, std::ostream& log) {
  std::u16string productText;
  std::vector<CMachineType> productList;
  const ModelList list = LoadModelList(productText, productList);
  ReleaseProductList(productList);
  if (list.downloaded) {
    log << "The maker's current model list:\n";
  } else {
    log << "The product list could not be downloaded (" << list.whyBuiltIn.ToText()
        << "); the built-in model list:\n";
  }
  for (const std::u16string& name : list.items) {
    if (!name.empty()) out << os::Utf16ToUtf8(name) << '\n';
  }
  return 0;
}
