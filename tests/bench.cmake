# The converter's quality figures as a test: converter_quality exits 1 when a
# figure misses its target.
if(SONVEXA_BUILD_BENCH)
  add_test(NAME converter_quality COMMAND converter_quality)
  # bench/run on a few seconds of input: its scripts and commands still work.
  # Skipped where ffmpeg, sox (with MP3) or lame are not installed.
  add_test(NAME bench_smoke
           COMMAND bash ${PROJECT_SOURCE_DIR}/bench/run --smoke ${CMAKE_BINARY_DIR})
  set_tests_properties(bench_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
