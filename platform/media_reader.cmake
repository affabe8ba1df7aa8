# The media source reader on FFmpeg.
pkg_check_modules(MEDIA_READER_FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswresample)
add_library(sonvexa_media_reader STATIC
  media_reader.cpp
  media_reader_ffmpeg.cpp
  media_reader_pcm_type.cpp
)
target_include_directories(sonvexa_media_reader PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sonvexa_media_reader
  PUBLIC sonvexa_text
  PRIVATE PkgConfig::MEDIA_READER_FFMPEG)
