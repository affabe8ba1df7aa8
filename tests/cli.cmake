# sonvexa-convert end to end, one CTest entry per group of cases.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(group Formats Limits Paths Routes Usage)
  add_test(NAME sonvexa_convert.${group}
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/sonvexa_convert_test.py ${group})
  set_tests_properties(sonvexa_convert.${group} PROPERTIES
    ENVIRONMENT "SONVEXA_CONVERT=$<TARGET_FILE:sonvexa-convert>;SONVEXA_WAV_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/data/wav;SONVEXA_VERSION=${PROJECT_VERSION}"
    TIMEOUT 300)
endforeach()

# --list-models against the local product-list servers.
sonvexa_add_gtest(list_models_tests
  SOURCES list_models_test.cpp
  LIBS sonvexa_cli sonvexa_product_list_servers)
