# Tests of the dialog program: Qt tests offscreen, and the real program in a
# virtual X server.
if(NOT TARGET sonvexa_dialog)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# sonvexa_add_qttest(NAME): NAME.cpp as one Qt test binary, run offscreen.
function(sonvexa_add_qttest name)
  add_executable(${name} ${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE sonvexa_dialog sonvexa_test_support Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    SONVEXA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 120)
endfunction()

sonvexa_add_qttest(dialog_units_test)
sonvexa_add_qttest(qt_message_boxes_test)
sonvexa_add_qttest(qt_file_pickers_test)
sonvexa_add_qttest(sonvexa_dlg_test)
sonvexa_add_qttest(sonvexa_dlg_drives_test)
sonvexa_add_qttest(sonvexa_dlg_output_test)
sonvexa_add_qttest(sonvexa_dlg_convert_test)

# The real program on a real (virtual) X server; leaves a screenshot of the
# dialog in the build tree.
add_test(NAME sonvexa_x11_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/sonvexa_x11_test.sh
          $<TARGET_FILE:sonvexa> ${CMAKE_CURRENT_BINARY_DIR}/sonvexa-dialog.png
          ${CMAKE_CURRENT_SOURCE_DIR}/data/wav/s16_stereo_44100_ffmpeg.wav)
set_tests_properties(sonvexa_x11_test PROPERTIES TIMEOUT 120)

# --help, --version and the start without a display, before Qt is involved.
add_test(NAME sonvexa_startup_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/sonvexa_startup_test.sh
          $<TARGET_FILE:sonvexa> ${PROJECT_VERSION} sonvexa-convert)

# What `cmake --install` puts where a desktop looks for it.
add_test(NAME sonvexa_install_test
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
          -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-test
          -P ${CMAKE_CURRENT_SOURCE_DIR}/app_install_check.cmake)
