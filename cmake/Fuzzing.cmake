# Fuzz build: every fuzz/ target becomes a libFuzzer executable, and the whole
# code base is instrumented for coverage, ASan and UBSan. Needs clang.
option(VELMARA_FUZZ "Build the fuzz targets as libFuzzer executables (clang only)" OFF)
if(VELMARA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMARA_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(NOT VELMARA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VELMARA_FUZZ brings its own sanitizers: leave VELMARA_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Shared libraries are checked at link time for symbols that nothing defines
# (VELMARA_NO_UNDEFINED), except in the fuzz build: clang links the
# sanitizer runtime into executables only, so an instrumented shared library
# (the JNI binding, the examples' GL helper) keeps open references to it,
# which the process that loads the library resolves.
if(VELMARA_FUZZ)
  set(VELMARA_NO_UNDEFINED)
else()
  set(VELMARA_NO_UNDEFINED -Wl,--no-undefined)
endif()
