#include "productlist/model_list.h"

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
