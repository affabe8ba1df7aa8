// The model combo: filled when the model list arrives, from the maker's
// product list when it could be fetched, from the built-in list otherwise.
// The window shows at once; the list is loaded off the GUI thread, since a
// server or proxy that accepts and never answers holds the download up to
// its time-outs.
#include <QComboBox>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <iostream>
#include <utility>

#include "app/main_dialog.h"
#include "app/qt_text.h"

void MainDialog::StartModelListLoading(ModelListLoader load) {
  m_modelListLoading.setObjectName(QStringLiteral("modelListLoading"));
  connect(&m_modelListLoading, &QFutureWatcher<ModelList>::finished, this,
          &MainDialog::modelListLoaded);
  m_modelListLoading.setFuture(QtConcurrent::run(std::move(load)));
}

void MainDialog::modelListLoaded() {
  const ModelList list = m_modelListLoading.result();
  if (!list.downloaded) {
    // Without the maker's list the dialog stays in view above other windows.
    KeepOnTop();
    std::cerr << "sonvexa: the product list could not be downloaded: "
              << list.whyBuiltIn.ToText() << std::endl;
  }
  // In the list's order: the combo does not sort.
  for (const std::u16string& item : list.items) {
    m_modelCombo->addItem(ToQString(item));
  }
  m_modelCombo->setCurrentIndex(-1);
}

void MainDialog::KeepOnTop() {
  const Qt::WindowFlags flags = windowFlags() | Qt::WindowStaysOnTopHint;
  QWindow* window = windowHandle();
  if (window == nullptr) {
    setWindowFlags(flags);
    return;
  }
  // setWindowFlags() would hide a window that is shown, and so end the
  // dialog; the window system takes the hint on the window as it stands,
  // without moving or resizing it.
  overrideWindowFlags(flags);
  window->setFlags(flags);
}
