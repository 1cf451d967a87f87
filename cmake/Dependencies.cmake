# Every library the engine uses, found once and gathered in one interface target.
macro(velmara_find_package)
  find_package(${ARGV} REQUIRED)
endmacro()
macro(velmara_find_module prefix module)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
endmacro()
include(${CMAKE_CURRENT_LIST_DIR}/VelmaraDependencies.cmake)

add_library(velmara_deps INTERFACE)
target_link_libraries(velmara_deps INTERFACE
  Threads::Threads
  Boost::headers Boost::thread Boost::system Boost::date_time
  protobuf::libprotobuf-lite
  CURL::libcurl
  OpenSSL::SSL OpenSSL::Crypto
  SQLite::SQLite3
  ZLIB::ZLIB
  PNG::PNG
  JPEG::JPEG
  Freetype::Freetype
  cjson
  PkgConfig::GLES2
  PkgConfig::EGL
  PkgConfig::GLU
)
# cJSON's config exports no include directory on every distribution.
if(EXISTS /usr/include/cjson)
  target_include_directories(velmara_deps SYSTEM INTERFACE $<BUILD_INTERFACE:/usr/include>)
endif()
