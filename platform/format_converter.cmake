pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)

add_library(sonvexa_format_converter STATIC
  format_converter.cpp
  format_converter_samples.cpp
  format_converter_soxr.cpp
)
target_include_directories(sonvexa_format_converter PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sonvexa_format_converter PRIVATE PkgConfig::SOXR)

# The sample loops run over every sample of a song.  Without errno, lrint is
# one instruction instead of a call; vectorising them changes no result.
set(SONVEXA_SAMPLE_LOOP_OPTIONS -fno-math-errno)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SONVEXA_SAMPLE_LOOP_OPTIONS -ftree-vectorize -fvect-cost-model=dynamic)
endif()
set_source_files_properties(format_converter_samples.cpp PROPERTIES
  COMPILE_OPTIONS "${SONVEXA_SAMPLE_LOOP_OPTIONS}")
