// sonvexa-convert --list-models: the names that the dialog's model list
// offers, one a line (UTF-8), blank slots left out.  Which list it is, the
// downloaded one or the built-in one, goes to the log stream.
#pragma once

#include <iosfwd>

#include "productlist/model_list.h"

// Lists the models of the product list from source; exit status 0.
int ListModels(const ProductListSource& source, std::ostream& out, std::ostream& log);
