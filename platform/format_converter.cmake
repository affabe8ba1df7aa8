pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)

add_library(sonvexa_format_converter STATIC
  format_converter.cpp
  format_converter_samples.cpp
  format_converter_soxr.cpp
)
target_include_directories(sonvexa_format_converter PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sonvexa_format_converter PRIVATE PkgConfig::SOXR)
