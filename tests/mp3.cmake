sonvexa_add_gtest(mp3_decoder_tests
  SOURCES memory_file_test.cpp media_reader_pcm_type_test.cpp media_foundation_test.cpp
          media_reader_ffmpeg_test.cpp
  LIBS sonvexa_mp3_decoder sonvexa_text)

sonvexa_add_gtest(mp3_route_tests
  SOURCES convert_mp3_file_test.cpp
  LIBS sonvexa_mp3)
