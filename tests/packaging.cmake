# Installing like any Debian desktop program: the package that CPack builds
# from this tree, lintian on it, and the package installed, used and removed.
find_program(DPKG_EXECUTABLE dpkg)
if(NOT DPKG_EXECUTABLE OR NOT TARGET sonvexa)
  return()
endif()
execute_process(COMMAND ${DPKG_EXECUTABLE} --print-architecture
                OUTPUT_VARIABLE deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
set(deb_dir ${CMAKE_CURRENT_BINARY_DIR}/deb)
set(deb ${deb_dir}/sonvexa_${PROJECT_VERSION}_${deb_architecture}.deb)

add_test(NAME sonvexa_deb_package_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/deb_package_test.sh
          ${CMAKE_BINARY_DIR} ${deb_dir} ${PROJECT_VERSION})
set_tests_properties(sonvexa_deb_package_test PROPERTIES
  FIXTURES_SETUP sonvexa_deb TIMEOUT 120)

# Clean: any error, warning or informational tag fails.
add_test(NAME sonvexa_deb_lintian_test
  COMMAND lintian --fail-on error,warning,info --info ${deb})
set_tests_properties(sonvexa_deb_lintian_test PROPERTIES
  FIXTURES_REQUIRED sonvexa_deb TIMEOUT 180)

add_test(NAME sonvexa_deb_install_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/deb_install_test.sh
          ${deb} $<TARGET_FILE:sonvexa-convert> ${PROJECT_VERSION})
set_tests_properties(sonvexa_deb_install_test PROPERTIES
  FIXTURES_REQUIRED sonvexa_deb SKIP_RETURN_CODE 77 TIMEOUT 240)
