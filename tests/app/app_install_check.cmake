# Installs the build into a fresh prefix and checks that a desktop finds the
# program there: the dialog, the command-line converter, the desktop entry,
# the icon in every size, the AppStream metadata and the manual pages.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P app_install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  bin/sonvexa
  bin/sonvexa-convert
  share/applications/sonvexa.desktop
  share/icons/hicolor/scalable/apps/sonvexa.svg
  share/metainfo/org.example.sonvexa.metainfo.xml
  share/man/man1/sonvexa.1.gz
  share/man/man1/sonvexa-convert.1.gz)
foreach(size 16 24 32 64 96 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/sonvexa.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

file(READ "${PREFIX}/share/applications/sonvexa.desktop" entry)
# The media types that it opens: MP3, WAV and the other songs people keep.
string(JOIN "\\;" media_types audio/mpeg audio/wav audio/x-wav audio/flac audio/mp4 audio/aac
       audio/ogg audio/x-vorbis+ogg audio/x-flac+ogg audio/x-opus+ogg audio/x-aiff audio/x-wavpack)
# Semicolons stand for themselves here, so the lines are not a CMake list.
foreach(line "Type=Application" "Name=サウンドデータ変換ツール" "Exec=sonvexa %f" "Icon=sonvexa"
             "Categories=AudioVideo\\;Audio\\;" "MimeType=${media_types}\\;")
  string(REPLACE "\\;" ";" line "${line}")
  string(FIND "${entry}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks the line \"${line}\"")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
