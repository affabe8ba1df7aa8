# Mounted volumes: the mount table, drive types from sysfs, the watcher of
# mounts and unmounts, and the list of candidate SD-card drives built on them.
add_library(sonvexa_volumes STATIC
  volume_mount_table.cpp
  volume_drive_type.cpp
  volumes.cpp
  volume_watcher.cpp
)
target_link_libraries(sonvexa_volumes PUBLIC sonvexa_text)

add_library(sonvexa_drive_list STATIC drive_list.cpp)
target_link_libraries(sonvexa_drive_list PUBLIC sonvexa_volumes)
