// One entry of the product list: the first three fields of one record.
#pragma once

#include <string>

struct CMachineType {
  std::u16string m_name;   // field 1: the model name, as the model list shows it
  std::u16string m_text2;  // field 2, kept as it stands; nothing reads it
  std::u16string m_text3;  // field 3, kept as it stands; nothing reads it

  friend bool operator==(const CMachineType&, const CMachineType&) = default;
};
