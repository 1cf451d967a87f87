// Compiled into every test program of the thread-sanitizer build, so each
// reads the repository's suppressions however it is started.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() {
  return "suppressions=" VELMARA_SOURCE_DIR "/tests/tsan.supp:second_deadlock_stack=1";
}
#endif
