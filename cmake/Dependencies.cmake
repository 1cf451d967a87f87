# Every library the engine uses, found once and gathered in one interface target.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS thread system date_time)
find_package(Protobuf REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(cJSON CONFIG REQUIRED)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)

add_library(velmara_deps INTERFACE)
target_link_libraries(velmara_deps INTERFACE
  Threads::Threads
  Boost::headers Boost::thread Boost::system Boost::date_time
  protobuf::libprotobuf-lite
  CURL::libcurl
  SQLite::SQLite3
  ZLIB::ZLIB
  PNG::PNG
  JPEG::JPEG
  Freetype::Freetype
  cjson
  PkgConfig::GLES2
  PkgConfig::GLU
)
# cJSON's config exports no include directory on every distribution.
if(EXISTS /usr/include/cjson)
  target_include_directories(velmara_deps SYSTEM INTERFACE /usr/include)
endif()
