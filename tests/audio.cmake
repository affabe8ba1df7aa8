sonvexa_add_gtest(audio_tests
  SOURCES
    riff_chunk_test.cpp
    pcm_data_test.cpp
    format_converter_samples_test.cpp
    format_converter_soxr_test.cpp
    pcm_converter_test.cpp
    route_choice_test.cpp
    conversion_routines_test.cpp
  LIBS sonvexa_audio sonvexa_format_converter)
