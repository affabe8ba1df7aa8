// Filling the model combo at start-up: from the maker's product list when it
// can be fetched, from the built-in list otherwise.
#include <QComboBox>
#include <QString>
#include <string>
#include <vector>

#include "app/sonvexa_dlg.h"
#include "audio/app_state.h"
#include "productlist/model_list.h"
#include "productlist/product_list_parser.h"

void CSonvexaDlg::LoadModelList() {
  if (m_download(m_productText)) {
    g_productListLoaded = 1;
  } else {
    // Without the maker's list the dialog stays in view above other windows.
    KeepOnTop();
  }
  // A field too long ends the parse; the entries made before it are offered
  // all the same.
  static_cast<void>(ParseProductList(m_productList, m_productText));
  const std::vector<std::u16string> items = ModelListItems(g_productListLoaded == 1, m_productList);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    m_modelCombo->insertItem(i, QString::fromStdU16String(items[static_cast<std::size_t>(i)]));
  }
  m_modelCombo->setCurrentIndex(-1);
}
