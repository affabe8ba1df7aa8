// Filling the model combo at start-up: from the maker's product list when it
// can be fetched, from the built-in list otherwise.
#include <QComboBox>
#include <QString>
#include <iostream>

#include "app/sonvexa_dlg.h"
#include "productlist/model_list.h"

void CSonvexaDlg::LoadModelList() {
  const ModelList list = ::LoadModelList(m_productText, m_productList);
  if (!list.downloaded) {
    // Without the maker's list the dialog stays in view above other windows.
    KeepOnTop();
    std::cerr << "sonvexa: the product list could not be downloaded: "
              << list.whyBuiltIn.ToText() << std::endl;
  }
  for (int i = 0; i < static_cast<int>(list.items.size()); ++i) {
    m_modelCombo->insertItem(i, QString::fromStdU16String(list.items[static_cast<std::size_t>(i)]));
  }
  m_modelCombo->setCurrentIndex(-1);
}
