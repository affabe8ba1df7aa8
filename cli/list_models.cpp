/*
 * Loads the model list, names its source on log, and prints each non-empty name to out as UTF-8;
 * status 0 even when the download failed.
 */
#include "cli/list_models.h"

#include <ostream>
#include <string>

#include "os/text/text_encoding.h"

int ListModels(const ProductListSource& source, std::ostream& out, std::ostream& log) {
  const ModelList list = LoadModelList(source);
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
