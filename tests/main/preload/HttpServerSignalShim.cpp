// Preloaded into the JVM that runs the Java tests. The loopback tile server
// those tests start in their own process is built on an HTTP library whose
// server constructor calls signal(SIGPIPE, SIG_IGN); the server puts the
// JVM's handler back at once, but the JVM's handler check (-Xcheck:jni) can
// look in between and fail the test. The server's threads keep SIGPIPE
// blocked, so the call is not needed: signal(SIGPIPE, SIG_IGN) is dropped
// here. Changes made through sigaction, as an HTTP client's are, still
// reach the C library and the check; that the engine calls neither is
// checked by sigpipe_left_alone.
#include <dlfcn.h>

#include <csignal>

extern "C" __attribute__((visibility("default"))) sighandler_t signal(int number, sighandler_t handler) {
  if (number == SIGPIPE && handler == SIG_IGN) {
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    return current.sa_handler;
  }
  using Real = sighandler_t (*)(int, sighandler_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "signal"));
  return real(number, handler);
}
