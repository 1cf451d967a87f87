# Java tests of the JNI binding. Each test class is plain Java whose main()
# runs its checks (com.koramex.testing.TestRun) and exits non-zero when one
# fails. One line adds a class as a ctest labelled jni:
#   velmara_java_test(com.koramex.modules.FoundationTest)
# It runs on the JDK with the JNI checks on; a JNI warning fails it too (the
# checks report a local-reference overflow in a form of its own), and so does
# the JVM's warning that a signal handler of its was replaced. The
# classes come from the jar velmara_java_tests next to the product's jar, and
# the natives from the binding under test: the product's objects with the
# test-only natives built in (tests/main/CMakeLists.txt).

# Found again here: find results are scoped to the folder that asked.
find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
find_package(JNI REQUIRED)
include(UseJava)

# The JVM's handler check sees every change of a handler, also the brief one
# the test's own HTTP server library makes as its servers are made; the
# shim (tests/main/preload) drops that one call and passes every other on.
set(VELMARA_JAVA_TEST_PRELOAD "$<TARGET_FILE:velmara_http_server_signal_shim>")
set(VELMARA_JAVA_TEST_ENV "LD_PRELOAD=${VELMARA_JAVA_TEST_PRELOAD}")
if(VELMARA_SANITIZE STREQUAL "address")
  # The sanitizer runtime must be loaded before the JVM; the JVM's own signal
  # handling and its process-lifetime allocations are not ours to report.
  # The C++ runtime is preloaded with it: the runtime resolves the throw
  # function it intercepts at start-up, before the JVM has loaded any C++.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
    OUTPUT_VARIABLE _cxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(VELMARA_JAVA_TEST_ENV
    "LD_PRELOAD=${_asan}:${_cxx}:${VELMARA_JAVA_TEST_PRELOAD}"
    "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0")
elseif(VELMARA_SANITIZE STREQUAL "thread")
  set(VELMARA_JAVA_TESTS_SKIPPED TRUE)
  message(STATUS "Java tests are not run in the thread-sanitizer build")
endif()

function(velmara_java_test class)
  if(VELMARA_JAVA_TESTS_SKIPPED)
    return()
  endif()
  string(REGEX REPLACE "^.*\\." "" _short "${class}")
  get_target_property(_product_jar velmara_java JAR_FILE)
  get_target_property(_test_jar velmara_java_tests JAR_FILE)
  add_test(NAME jni.${_short}
    COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni
      -Djava.library.path=$<TARGET_FILE_DIR:VelmaraJNITest>
      -cp ${_product_jar}:${_test_jar}
      ${class})
  set_tests_properties(jni.${_short} PROPERTIES
    LABELS jni
    FAIL_REGULAR_EXPRESSION "WARNING in native method|FATAL ERROR in native method|WARNING: JNI local refs|handler modified"
    ENVIRONMENT "${VELMARA_JAVA_TEST_ENV}"
    TIMEOUT 120)
endfunction()
