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
