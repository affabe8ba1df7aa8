// The items of the model list: the names of the downloaded product list, or
// the built-in list when the download failed.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "productlist/machine_type.h"

// The four built-in slots, the two blank ones included, in list order.
inline constexpr std::array<std::u16string_view, 4> kBuiltInModelList = {
    u"KM520S", u"その他製品", u"", u""};

// What the model list offers: after a successful download the names of the
// entries in order, even when there are none; otherwise the built-in slots.
std::vector<std::u16string> ModelListItems(bool downloaded,
                                           const std::vector<CMachineType>& entries);
