sonvexa_add_gtest(volume_tests
  SOURCES
    volume_mount_table_test.cpp
    volumes_test.cpp
    volume_watcher_test.cpp
    drive_list_test.cpp
  LIBS sonvexa_drive_list sonvexa_volumes)
