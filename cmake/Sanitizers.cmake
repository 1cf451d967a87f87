# Sanitizer builds, for local runs and reliability benchmarks (CI runs the plain build).
if(VELMARA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(VELMARA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELMARA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELMARA_SANITIZE must be '', 'address' or 'thread'")
endif()

# The leak check's options in the environment of every test of the address
# build: the suppressions, and no tracking of the thread-local blocks the C
# library allocates at run time. Those blocks are heap blocks the leak check
# reaches anyway; the runtime's tracking only guesses their extent, and a
# block 16 bytes into a page makes it read the heap's own header as a range
# whose scan crashes the leak check (tests/startup/DynamicTlsExitMain.cpp).
set(VELMARA_LSAN_OPTIONS
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:intercept_tls_get_addr=0")
