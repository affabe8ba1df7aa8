// The product-list text and its parser.
//
// The text is UTF-16.  A line feed ends a record, and a carriage return just
// before it belongs to the line end; a last line without a line end is a
// record too.  Commas separate fields, with no quoting or escaping: quotes,
// blanks and a byte-order mark stay in their field.  Field 1 is the model
// name; the other fields are free texts that nothing reads.  A line without a
// comma is a record of one field, an empty line a record with an empty name.
// Every field may hold at most 259 characters; a longer one stops the parse.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One entry of the product list: the model of one record.
struct ProductEntry {
  std::u16string modelName;  // the record's first field, as the model list shows it

  friend bool operator==(const ProductEntry&, const ProductEntry&) = default;
};

// Appends one entry to list for each record of text (up to its first NUL, if
// any), in order.  True when the whole text was read; false when a field was
// too long, in which case the entries appended before that record stay in
// list.
[[nodiscard]] bool ParseProductList(std::vector<ProductEntry>& list, std::u16string_view text);
