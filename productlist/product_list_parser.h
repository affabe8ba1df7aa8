// The product-list text and its parser.
//
// The text is UTF-16.  A line feed ends a record, and a carriage return just
// before it belongs to the line end; a last line without a line end is a
// record too.  Commas separate fields, with no quoting or escaping: quotes,
// blanks and a byte-order mark stay in their field.  Field 1 is the model
// name, fields 2 and 3 free texts, later fields are ignored; a line without a
// comma is a record of one field, an empty line a record with an empty name.
// A field may hold at most 259 characters; a longer one stops the parse.
#pragma once

#include <string_view>
#include <vector>

#include "productlist/machine_type.h"

// Appends one entry to list for each record of text (up to its first NUL, if
// any), in order; fields a record lacks are empty.  True when the whole text
// was read; false when a field was too long, in which case the entries
// appended before that record stay in list.
[[nodiscard]] bool ParseProductList(std::vector<CMachineType>& list, std::u16string_view text);

// Deletes every entry of list and frees its storage.
void ReleaseProductList(std::vector<CMachineType>& list);
