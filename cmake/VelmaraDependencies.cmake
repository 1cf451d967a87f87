# Every library the core links, listed once for this build and for projects
# that use the installed package (it is installed beside VelmaraConfig.cmake).
# The includer defines the two finders: here they fail the configuration
# when a library is missing, in the package they are find_dependency and its
# pkg-config counterpart.
velmara_find_package(Threads)
velmara_find_package(Boost 1.74 COMPONENTS thread system date_time)
velmara_find_package(Protobuf)
velmara_find_package(CURL)
# libcurl's TLS library: set up by the engine itself (url/CurlInitializer.cpp).
velmara_find_package(OpenSSL)
velmara_find_package(SQLite3)
velmara_find_package(ZLIB)
velmara_find_package(PNG)
velmara_find_package(JPEG)
velmara_find_package(Freetype)
velmara_find_package(cJSON CONFIG)
velmara_find_package(PkgConfig)
velmara_find_module(GLES2 glesv2)
# Tells GL contexts apart: a GL object belongs to the context that made it.
velmara_find_module(EGL egl)
velmara_find_module(GLU glu)
