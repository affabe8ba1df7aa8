# The product list: parser, proxy text, settings, and the download against
# local HTTPS servers and a CONNECT proxy (tests/servers).
sonvexa_add_gtest(productlist_tests
  SOURCES
    product_list_parser_test.cpp
    proxy_text_test.cpp
    internet_settings_test.cpp
    http_test.cpp
  LIBS sonvexa_productlist)

# The local servers and their gtest environment, for any test binary that
# downloads the product list.
add_library(sonvexa_product_list_servers STATIC product_list_servers.cpp)
target_include_directories(sonvexa_product_list_servers PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sonvexa_product_list_servers PUBLIC sonvexa_http GTest::gtest)
target_compile_definitions(sonvexa_product_list_servers PRIVATE
  SONVEXA_TEST_SERVERS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/servers")

sonvexa_add_gtest(productlist_download_tests
  SOURCES product_list_download_test.cpp
  LIBS sonvexa_productlist sonvexa_product_list_servers)
