# Faults end to end with the real sonvexa-convert (tests/robustness_test.py),
# one CTest entry per group of cases.  The file-system faults need a mount
# namespace of their own and skip where none can be had.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(robustness_environment
  "SONVEXA_CONVERT=$<TARGET_FILE:sonvexa-convert>"
  "SONVEXA_MP3_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/data/mp3")
if(SONVEXA_SANITIZE)
  list(APPEND robustness_environment "SONVEXA_SANITIZED=1")
endif()
foreach(group FullCard VanishingFolder VanishingInput LargeInputs)
  add_test(NAME robustness.${group}
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/robustness_test.py ${group})
  set_tests_properties(robustness.${group} PROPERTIES
    ENVIRONMENT "${robustness_environment}"
    TIMEOUT 600)
endforeach()

sonvexa_add_gtest(robustness_tests
  SOURCES conversion_after_failure_test.cpp
  LIBS sonvexa_mp3 sonvexa_audio)
