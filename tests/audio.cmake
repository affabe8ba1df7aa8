sonvexa_add_gtest(audio_tests
  SOURCES
    riff_chunk_test.cpp
    pcm_data_test.cpp
    format_converter_samples_test.cpp
    format_converter_soxr_test.cpp
  LIBS sonvexa_audio sonvexa_format_converter)
