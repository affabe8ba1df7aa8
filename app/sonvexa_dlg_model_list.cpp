// Filling the model combo at start-up: from the maker's product list when it
// can be fetched, from the built-in list otherwise.
#include <QComboBox>
#include <QString>
#include <array>
#include <string_view>

#include "app/sonvexa_dlg.h"
#include "audio/app_state.h"

namespace {

// Offered when the product list cannot be fetched.  The two empty slots are
// part of the list: they show as blank items.
constexpr std::array<std::u16string_view, 4> kBuiltInModels = {u"KM520S", u"その他製品", u"",
                                                               u""};

}  // namespace

void CSonvexaDlg::LoadModelList() {
  if (m_download(m_productText)) {
    g_productListLoaded = 1;
  } else {
    // Without the maker's list the dialog stays in view above other windows.
    KeepOnTop();
  }
  if (g_productListLoaded != 1) {
    for (int i = 0; i < static_cast<int>(kBuiltInModels.size()); ++i) {
      m_modelCombo->insertItem(i, QString::fromUtf16(kBuiltInModels[i].data(),
                                                      static_cast<qsizetype>(kBuiltInModels[i].size())));
    }
  }
  m_modelCombo->setCurrentIndex(-1);
}
