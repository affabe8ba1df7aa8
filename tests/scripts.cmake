# The helper scripts behind README's commands.

# scripts/ensure-packages for an ordinary user: sudo, or the list of packages.
add_test(NAME ensure_packages_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ensure_packages_test.sh
          ${PROJECT_SOURCE_DIR}/scripts/ensure-packages)
set_tests_properties(ensure_packages_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
