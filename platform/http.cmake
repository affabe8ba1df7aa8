# The HTTP client (libcurl) and the user's Internet settings it reads.
find_package(CURL REQUIRED)

add_library(sonvexa_internet_settings STATIC internet_settings.cpp)
target_link_libraries(sonvexa_internet_settings PUBLIC sonvexa_text)

add_library(sonvexa_http STATIC
  http.cpp
  http_network_links.cpp
)
target_link_libraries(sonvexa_http
  PUBLIC sonvexa_text sonvexa_internet_settings
  PRIVATE CURL::libcurl)
