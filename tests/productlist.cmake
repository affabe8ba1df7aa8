# The product list: parser, proxy text, settings, and the download against
# local HTTPS servers and a CONNECT proxy (tests/servers).
sonvexa_add_gtest(productlist_tests
  SOURCES
    product_list_parser_test.cpp
    proxy_text_test.cpp
    internet_settings_test.cpp
    http_test.cpp
  LIBS sonvexa_productlist)

sonvexa_add_gtest(productlist_download_tests
  SOURCES product_list_download_test.cpp product_list_servers.cpp
  LIBS sonvexa_productlist)
target_compile_definitions(productlist_download_tests PRIVATE
  SONVEXA_TEST_SERVERS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/servers")
