add_library(sonvexa_text STATIC text_encoding.cpp)
target_include_directories(sonvexa_text PUBLIC ${PROJECT_SOURCE_DIR})

add_library(sonvexa_message_boxes STATIC
  message_boxes.cpp
  console_message_boxes.cpp
)
target_link_libraries(sonvexa_message_boxes PUBLIC sonvexa_text)
