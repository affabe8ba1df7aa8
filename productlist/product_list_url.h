// Where the product list lives: one HTTPS URL on the maker's web server.
#pragma once

#include <string>
#include <string_view>

// The URL of the product list on the host chosen at build time
// (SONVEXA_PRODUCT_LIST_HOST).
std::string ProductListUrl();

// The same path on another host ("name" or "name:port"), for a test server.
std::string ProductListUrlOnHost(std::string_view host);
