sonvexa_add_gtest(core_tests
  SOURCES model_profile_test.cpp path_text_test.cpp text_encoding_test.cpp message_boxes_test.cpp
  LIBS sonvexa_audio sonvexa_text)
