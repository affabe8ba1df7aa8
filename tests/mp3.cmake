sonvexa_add_gtest(mp3_decoder_tests
  SOURCES memory_file_test.cpp media_reader_pcm_type_test.cpp media_foundation_test.cpp
          media_reader_ffmpeg_test.cpp
  LIBS sonvexa_mp3_decoder sonvexa_text)

sonvexa_add_gtest(mp3_route_tests
  SOURCES convert_mp3_file_test.cpp
  LIBS sonvexa_mp3)

sonvexa_add_gtest(sonvexa_convert_mp3_tests
  SOURCES sonvexa_convert_mp3_test.cpp
  LIBS)
target_compile_definitions(sonvexa_convert_mp3_tests PRIVATE
  SONVEXA_CONVERT_BINARY="$<TARGET_FILE:sonvexa-convert>")
add_dependencies(sonvexa_convert_mp3_tests sonvexa-convert)
